#include "platform/UZipDirectory.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>

#include "platform/UByteCursor.h"
#include "platform/UCodePages.h"
#include "platform/UUtf8.h"

namespace tarnwick {

namespace {

constexpr std::uint32_t CentralSignature = TZipDirectory::CentralSignature;
constexpr std::uint32_t EndSignature = 0x06054b50;
constexpr std::uint32_t Zip64EndSignature = 0x06064b50;
constexpr std::uint32_t Zip64LocatorSignature = 0x07064b50;

constexpr std::size_t CentralSize = TZipDirectory::CentralSize;
constexpr std::size_t EndSize = 22;               // end record without its comment
constexpr std::size_t LocatorSize = 20;           // ZIP64 end record locator
constexpr std::size_t Zip64EndSize = 56;          // ZIP64 end record without extensible data
constexpr std::size_t MaxTail = 65535 + EndSize;  // the longest comment plus the end record

constexpr std::uint16_t Placeholder16 = 0xFFFF;
constexpr std::uint32_t Placeholder32 = 0xFFFFFFFF;

[[noreturn]] void Fail(TZipFault fault, const char* what) {
  throw TZipError(fault, std::string("cannot read the archive's directory: ") + what);
}

// The end record's fields, widened so ZIP64 values fit.
struct TEndRecord {
  std::uint64_t FDisk = 0;
  std::uint64_t FDirectoryDisk = 0;
  std::uint64_t FEntriesOnDisk = 0;
  std::uint64_t FEntries = 0;
  std::uint64_t FDirectorySize = 0;
  std::uint64_t FDirectoryOffset = 0;
  // Where the directory has to end: the ZIP64 end record when there is one, else this record.
  std::uint64_t FDirectoryEnd = 0;
  bool FEntriesFromZip64 = false;
};

// How much of an archive's end is read first: the end record, when it has no long comment,
// and most small archives' whole directory.
constexpr std::size_t FirstReadSize = 8 * 1024;
// The end tried when that is not all in the system's cache: short enough to lie in the last
// page or two.
constexpr std::size_t CachedEndSize = 1024;

// The last bytes of the file; the end records normally lie within them, and small archives'
// directories too. Reads outside them go to the file. Most end records carry no comment, so
// a short window is read first and the longest tail a comment allows only when needed.
class TTail {
 public:
  explicit TTail(const TFileReader& file) : FFile(file) { ReadLast(FirstReadSize); }
  // Starts from `given` when it is the file's end, as its first read would be.
  TTail(const TFileReader& file, TZipTail given) : FFile(file) {
    const std::size_t size = given.Bytes.Bytes().size();
    if (given.Start <= file.Size() && size == file.Size() - given.Start) {
      FStart = given.Start;
      FBytes = std::move(given.Bytes);
    } else {
      ReadLast(FirstReadSize);
    }
  }

  std::uint64_t Start() const { return FStart; }
  std::span<const unsigned char> Bytes() const { return FBytes.Bytes(); }
  TFileBytes Release() { return std::move(FBytes); }

  // Reads the longest tail an end record's comment allows; false when it is already held.
  bool Widen() {
    if (FFile.Size() - FStart >= std::min<std::uint64_t>(FFile.Size(), MaxTail)) {
      return false;
    }
    ReadLast(MaxTail);
    return true;
  }

  bool Holds(std::uint64_t offset, std::uint64_t size) const {
    return offset >= FStart && offset <= FFile.Size() && size <= FFile.Size() - offset;
  }

  // `scratch.size()` bytes at `offset`, which lie within the file: from the tail when it
  // holds them, else read into `scratch`.
  std::span<const unsigned char> Fetch(std::uint64_t offset,
                                       std::span<unsigned char> scratch) const {
    if (Holds(offset, scratch.size())) {
      return Bytes().subspan(static_cast<std::size_t>(offset - FStart), scratch.size());
    }
    FFile.ReadAt(offset, scratch);
    return scratch;
  }

 private:
  void ReadLast(std::size_t size) {
    FStart = FFile.Size() - std::min<std::uint64_t>(FFile.Size(), size);
    FBytes = FFile.Read(FStart, static_cast<std::size_t>(FFile.Size() - FStart));
  }

  const TFileReader& FFile;
  std::uint64_t FStart = 0;
  TFileBytes FBytes;
};

// Position of the end record within `tail`, looking back from the end. A candidate whose
// comment would run past the end of the file is no end record (the signature may sit inside
// another record's comment). One whose comment ends exactly at the end of the file is
// preferred, so a signature quoted in the archive comment does not win; failing that, the
// last one that fits (something was appended after the archive).
std::optional<std::size_t> FindEndRecord(std::span<const unsigned char> tail, bool& exact) {
  exact = false;
  if (tail.size() < EndSize) {
    return std::nullopt;
  }
  std::optional<std::size_t> loose;
  for (std::size_t at = tail.size() - EndSize + 1; at-- > 0;) {
    if (tail[at] != 'P') {
      continue;
    }
    TByteCursor cursor(tail, at);
    if (cursor.U32() != EndSignature) {
      continue;
    }
    cursor.Skip(16);
    const std::size_t commentSize = cursor.U16();
    const std::size_t after = tail.size() - at - EndSize;
    if (commentSize == after) {
      exact = true;
      return at;
    }
    if (commentSize < after && !loose) {
      loose = at;
    }
  }
  return loose;
}

// Fills in the fields that the end record leaves as placeholders from the ZIP64 end record,
// when a locator stands right before the end record. The ZIP64 end record is looked for
// where the locator says and, failing that, right before the locator (data was prepended
// to the archive, so the stated offset is short).
void ReadZip64(const TTail& tail, std::uint64_t endAt, TEndRecord& end) {
  const bool needed = end.FDisk == Placeholder16 || end.FDirectoryDisk == Placeholder16 ||
                      end.FEntriesOnDisk == Placeholder16 || end.FEntries == Placeholder16 ||
                      end.FDirectorySize == Placeholder32 || end.FDirectoryOffset == Placeholder32;
  if (endAt < LocatorSize) {
    return;
  }
  const std::uint64_t locatorAt = endAt - LocatorSize;
  std::array<unsigned char, LocatorSize> locatorScratch;
  TByteCursor locator(tail.Fetch(locatorAt, locatorScratch));
  if (locator.U32() != Zip64LocatorSignature) {
    // Without a locator the end record's values are real, placeholders or not (an archive
    // of exactly 65,535 entries needs none).
    return;
  }
  const std::uint32_t zip64Disk = locator.U32();
  const std::uint64_t statedAt = locator.U64();
  const std::uint32_t diskCount = locator.U32();
  if (zip64Disk != 0 || diskCount > 1) {
    Fail(TZipFault::Spanned, "the archive spans several volumes");
  }

  std::array<unsigned char, Zip64EndSize> scratch;
  std::optional<TByteCursor> record;
  for (const std::uint64_t at :
       {statedAt, locatorAt - std::min<std::uint64_t>(locatorAt, Zip64EndSize)}) {
    if (at <= locatorAt && Zip64EndSize <= locatorAt - at) {
      TByteCursor cursor(tail.Fetch(at, scratch));
      if (cursor.U32() == Zip64EndSignature) {
        const std::uint64_t recordSize = cursor.U64();  // what follows this field
        if (recordSize < Zip64EndSize - 12 || recordSize > locatorAt - at - 12) {
          if (!needed) {
            return;
          }
          Fail(TZipFault::Corrupt, "malformed ZIP64 end record");
        }
        end.FDirectoryEnd = at;
        record = cursor;
        break;
      }
    }
  }
  if (!record) {
    if (!needed) {
      return;
    }
    Fail(TZipFault::Corrupt, "ZIP64 end record not found");
  }
  record->Skip(4);  // versions made by and needed
  const std::uint64_t disk = record->U32();
  const std::uint64_t directoryDisk = record->U32();
  const std::uint64_t entriesOnDisk = record->U64();
  const std::uint64_t entries = record->U64();
  const std::uint64_t directorySize = record->U64();
  const std::uint64_t directoryOffset = record->U64();
  // Only placeholders are replaced: elsewhere the end record's own values stand.
  if (end.FDisk == Placeholder16) {
    end.FDisk = disk;
  }
  if (end.FDirectoryDisk == Placeholder16) {
    end.FDirectoryDisk = directoryDisk;
  }
  if (end.FEntriesOnDisk == Placeholder16) {
    end.FEntriesOnDisk = entriesOnDisk;
  }
  if (end.FEntries == Placeholder16) {
    end.FEntries = entries;
    end.FEntriesFromZip64 = true;
  }
  if (end.FDirectorySize == Placeholder32) {
    end.FDirectorySize = directorySize;
  }
  if (end.FDirectoryOffset == Placeholder32) {
    end.FDirectoryOffset = directoryOffset;
  }
}

TEndRecord ReadEndRecord(TTail& tail) {
  bool exact = false;
  std::optional<std::size_t> found = FindEndRecord(tail.Bytes(), exact);
  if (!exact && tail.Widen()) {
    // A comment may hide a better candidate further back than the first window reaches.
    found = FindEndRecord(tail.Bytes(), exact);
  }
  if (!found) {
    Fail(TZipFault::NoEndRecord, "no end of central directory record");
  }
  TByteCursor cursor(tail.Bytes(), *found + 4);
  TEndRecord end;
  end.FDisk = cursor.U16();
  end.FDirectoryDisk = cursor.U16();
  end.FEntriesOnDisk = cursor.U16();
  end.FEntries = cursor.U16();
  end.FDirectorySize = cursor.U32();
  end.FDirectoryOffset = cursor.U32();
  end.FDirectoryEnd = tail.Start() + *found;
  ReadZip64(tail, end.FDirectoryEnd, end);
  if (end.FDisk != 0 || end.FDirectoryDisk != 0) {
    Fail(TZipFault::Spanned, "the archive spans several volumes");
  }
  if (end.FEntriesOnDisk != end.FEntries) {
    // On one volume both counts are the same number: one of them is damaged, which says
    // nothing of other volumes.
    Fail(TZipFault::EntryCount, "the end record's two entry counts disagree");
  }
  return end;
}

// Checks the record that begins `rest` bytes before the directory's end, at `record`, of which
// `ready` bytes are in memory (at least the fixed part, or `rest` when less); returns its
// size, 0 when more bytes are needed to tell: its signature, and that it ends within the
// directory. The walk checks each record once, here or (lying wholly in memory) inline.
std::size_t CheckRecord(const unsigned char* record, std::size_t ready, std::uint64_t rest) {
  if (ready >= 4 && LoadLe32(record) != CentralSignature) {
    Fail(TZipFault::Corrupt, "bad central record signature");
  }
  if (ready < CentralSize) {
    if (rest < CentralSize && ready == rest) {
      Fail(TZipFault::Corrupt, "a record runs past the end of the directory");
    }
    return 0;
  }
  const std::size_t recordSize =
      CentralSize + LoadLe16(record + 28) + LoadLe16(record + 30) + LoadLe16(record + 32);
  if (recordSize > rest) {
    Fail(TZipFault::Corrupt, "a record runs past the end of the directory");
  }
  return recordSize;
}

// A central directory found, its first window, and what holds that: the bytes read for it
// alone, or (none) the file's tail.
struct TFoundDirectory {
  std::uint64_t FAt = 0;
  std::optional<TFileBytes> FOwnBytes;
  std::span<const unsigned char> FBytes;
};

// The directory of `end` when a central record begins at `at`, with its first `firstWindow`
// bytes read (the whole directory when the tail holds it); nullopt when none begins there.
std::optional<TFoundDirectory> FindDirectoryAt(const TFileReader& file, const TTail& tail,
                                               const TEndRecord& end, std::uint64_t at,
                                               std::size_t firstWindow) {
  const std::uint64_t size = end.FDirectorySize;
  if (at > file.Size() || file.Size() - at < 4) {
    return std::nullopt;
  }
  if (at > end.FDirectoryEnd || size > end.FDirectoryEnd - at) {
    // Bounded before anything is read or allocated: a signature here still means the
    // directory is here, and it cannot be whole.
    std::array<unsigned char, 4> scratch;
    if (TByteCursor(tail.Fetch(at, scratch)).U32() == CentralSignature) {
      Fail(TZipFault::Corrupt, "the directory runs past its end record");
    }
    return std::nullopt;
  }
  if (tail.Holds(at, size)) {
    const std::span<const unsigned char> bytes = tail.Bytes().subspan(
        static_cast<std::size_t>(at - tail.Start()), static_cast<std::size_t>(size));
    if (TByteCursor(bytes).U32() != CentralSignature) {
      return std::nullopt;
    }
    return TFoundDirectory{at, std::nullopt, bytes};
  }
  // Whether a directory begins here at all shows in the first part read; its records are
  // checked by the walk, which reads each of them anyway.
  const auto window =
      static_cast<std::size_t>(std::min<std::uint64_t>(size, std::max(firstWindow, CentralSize)));
  bool begins = false;
  const auto look = [&](std::span<const unsigned char> ready) {
    begins = begins || TByteCursor(ready).U32() == CentralSignature;
  };
  TFileBytes read = file.ReadInParts(at, window, look);
  if (!begins) {
    return std::nullopt;
  }
  const std::span<const unsigned char> bytes = read.Bytes();
  return TFoundDirectory{at, std::move(read), bytes};
}

// Whether `count` records agree with the count the end records state. A 16-bit count may
// have been written without ZIP64 records and wrapped around.
void CheckCount(std::size_t count, std::uint64_t stated, bool fromZip64) {
  const bool agrees =
      count == stated || (!fromZip64 && count > Placeholder16 && (count & Placeholder16) == stated);
  if (!agrees) {
    Fail(TZipFault::Corrupt, "the entry count disagrees with the directory");
  }
}

}  // namespace

TZipNameCodec ZipEntryNameCodec(std::string_view stored, std::uint16_t flags,
                                std::uint16_t versionMadeBy) {
  constexpr std::uint16_t Utf8Flag = 1u << 11;
  if ((flags & Utf8Flag) != 0) {
    return TZipNameCodec::zcAsStored;
  }
  if ((versionMadeBy >> 8) == 0) {  // an MS-DOS host
    return IsAscii(stored) ? TZipNameCodec::zcAsStored : TZipNameCodec::zcCp866;
  }
  return IsValidUtf8(stored) ? TZipNameCodec::zcAsStored : TZipNameCodec::zcCp1251;
}

std::string_view DecodeZipNamePart(std::string_view bytes, TZipNameCodec codec,
                                   std::string& scratch) {
  if (codec == TZipNameCodec::zcAsStored) {
    return bytes;
  }
  scratch.clear();
  if (codec == TZipNameCodec::zcCp866) {
    AppendDecodedCp866(scratch, bytes);
  } else {
    AppendDecodedCp1251(scratch, bytes);
  }
  return scratch;
}

std::string_view DecodeZipEntryName(std::string_view stored, std::uint16_t flags,
                                    std::uint16_t versionMadeBy, std::string& scratch) {
  return DecodeZipNamePart(stored, ZipEntryNameCodec(stored, flags, versionMadeBy), scratch);
}

TZipDirectory::TZipDirectory(std::string_view path, const TZipWindows& windows)
    : TZipDirectory(std::make_unique<TReadOnlyFile>(path), windows) {}

TZipDirectory::TZipDirectory(const TFileReader& file, const TZipWindows& windows) : FFile(&file) {
  Open(std::nullopt, windows);
}

TZipDirectory::TZipDirectory(const TFileReader& file, TZipTail tail, const TZipWindows& windows)
    : FFile(&file) {
  Open(std::move(tail), windows);
}

TZipDirectory::TZipDirectory(std::unique_ptr<TFileReader> file, const TZipWindows& windows)
    : FOwnedFile(std::move(file)), FFile(FOwnedFile.get()) {
  Open(std::nullopt, windows);
}

TZipDirectory::TZipDirectory(std::unique_ptr<TFileReader> file, TZipTail tail,
                             const TZipWindows& windows)
    : FOwnedFile(std::move(file)), FFile(FOwnedFile.get()) {
  Open(std::move(tail), windows);
}

TZipDirectory::~TZipDirectory() = default;

void TZipDirectory::Open(std::optional<TZipTail> given, const TZipWindows& windows) {
  FNextWindow = std::max<std::size_t>(windows.Next, 1);
  const TFileReader& file = *FFile;
  if (file.Size() == 0) {
    FCount = 0;
    ReleaseFile();
    return;
  }
  TTail tail = given ? TTail(file, std::move(*given)) : TTail(file);
  const TEndRecord end = ReadEndRecord(tail);
  const std::uint64_t size = end.FDirectorySize;
  if (size == 0) {
    if (end.FEntries != 0) {
      Fail(TZipFault::Corrupt, "entries stated, but the directory is empty");
    }
    FCount = 0;
    ReleaseFile();
    return;
  }
  std::optional<TFoundDirectory> found =
      FindDirectoryAt(file, tail, end, end.FDirectoryOffset, windows.First);
  if (!found && size <= end.FDirectoryEnd && end.FDirectoryEnd - size != end.FDirectoryOffset) {
    // Where the directory must be if it ends right before the end records: data was
    // prepended to the archive without its offsets being adjusted.
    found = FindDirectoryAt(file, tail, end, end.FDirectoryEnd - size, windows.First);
  }
  if (!found) {
    Fail(TZipFault::Corrupt, "no central directory where the end record says");
  }
  FDirectoryAt = found->FAt;
  FDirectorySize = size;
  FStatedEntries = end.FEntries;
  FEntriesFromZip64 = end.FEntriesFromZip64;
  // The bytes kept are those the window lies in, whichever place it was found in.
  FHeld = found->FOwnBytes ? std::move(*found->FOwnBytes) : tail.Release();
  FBytes = found->FBytes;
  if (FBytes.size() == FDirectorySize) {
    ReleaseFile();
  }
}

void TZipDirectory::ReleaseFile() {
  FFile = nullptr;
  FOwnedFile.reset();
}

std::optional<TZipTail> TZipDirectory::ReadTailIfCached(const TFileReader& file,
                                                        bool firstReadOnly) {
  // Another program may have read only the end records and the directory, not the file data
  // before them that the first read's length reaches into: then the end alone is tried. Its
  // end record is found there unless a comment is long; the reader reads the rest it needs.
  for (const std::size_t size : {FirstReadSize, CachedEndSize}) {
    const std::uint64_t start = file.Size() - std::min<std::uint64_t>(file.Size(), size);
    TZipTail tail{start, TFileBytes(static_cast<std::size_t>(file.Size() - start))};
    if (file.ReadAtIfCached(start, tail.Bytes.Room())) {
      return tail;
    }
    if (firstReadOnly) {
      break;
    }
  }
  return std::nullopt;
}

std::size_t TZipDirectory::Count() const {
  if (!FCount) {
    throw std::logic_error("the directory's records are counted once it has been walked");
  }
  return *FCount;
}

void TZipDirectory::CheckRest() {
  if (FCount) {
    return;
  }
  FWalkBegun = true;
  while (Step() != nullptr) {
  }
}

TZipDirectory::TIterator TZipDirectory::begin() {
  if (FWalkBegun) {
    throw std::logic_error("a directory is walked once");
  }
  FWalkBegun = true;
  return TIterator(*this);
}

const TZipEntry* TZipDirectory::StepBeyondWindow() {
  const std::uint64_t walked = FBytesAt + FAt;
  if (walked >= FDirectorySize) {
    Finish();
    return nullptr;
  }
  const std::uint64_t rest = FDirectorySize - walked;
  std::size_t ready = FBytes.size() - FAt;
  if (ready < std::min<std::uint64_t>(rest, CentralSize)) {
    Refill(static_cast<std::size_t>(std::min<std::uint64_t>(rest, CentralSize)));
    ready = FBytes.size();
  }
  const std::size_t recordSize = CheckRecord(FBytes.data() + FAt, ready, rest);
  if (recordSize > ready) {
    Refill(recordSize);
  }
  const unsigned char* record = FBytes.data() + FAt;
  FEntry.VersionMadeBy = LoadLe16(record + 4);
  FEntry.Flags = LoadLe16(record + 8);
  FEntry.StoredName = {reinterpret_cast<const char*>(record + CentralSize), LoadLe16(record + 28)};
  FAt += recordSize;
  ++FWalked;
  return &FEntry;
}

void TZipDirectory::Refill(std::size_t need) {
  const std::size_t kept = FBytes.size() - FAt;  // the start of the next record
  const std::uint64_t rest = FDirectorySize - (FBytesAt + FAt);
  const auto size =
      static_cast<std::size_t>(std::min<std::uint64_t>(rest, std::max(FNextWindow, need)));
  if (FWindow.Bytes().size() < size) {
    TFileBytes window(size);
    std::copy_n(FBytes.data() + FAt, kept, window.Room().data());
    FWindow = std::move(window);
  } else {
    std::memmove(FWindow.Room().data(), FBytes.data() + FAt, kept);
  }
  FHeld = {};  // the first window is walked
  FFile->ReadAt(FDirectoryAt + FBytesAt + FAt + kept, FWindow.Room().subspan(kept, size - kept));
  FBytesAt += FAt;
  FAt = 0;
  FBytes = FWindow.Bytes().first(size);
  if (FBytesAt + size == FDirectorySize) {
    ReleaseFile();
  }
}

void TZipDirectory::Finish() {
  if (!FCount) {
    CheckCount(FWalked, FStatedEntries, FEntriesFromZip64);
    FCount = FWalked;
  }
  ReleaseFile();
  FHeld = {};
  FWindow = {};
  FBytes = {};
  FBytesAt = FDirectorySize;
  FAt = 0;
}

}  // namespace tarnwick
