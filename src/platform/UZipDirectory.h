// Lists the entries of a ZIP archive from its central directory, and nothing else: no file
// data is ever read, nothing is extracted or decoded, the file is only read.
// A directory is read in bounded windows and checked record by record as the walk gets to
// each (see TZipWindows), so a record is read once: opening finds where the directory begins,
// the walk checks its records. All or nothing is the caller's to keep: a walk's findings
// stand once the walk (or CheckRest) has ended without an error.
// ZIP64 end records are understood; the records' extra fields (ZIP64 ones included) are
// skipped, as only names are read. Archives split over several volumes are refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/UByteCursor.h"
#include "platform/UReadOnlyFile.h"

namespace tarnwick {

enum class TZipFault {
  NoEndRecord,  // no end-of-central-directory record: not a ZIP archive, or cut short
  Corrupt,      // an end record was found, but the directory it describes cannot be read
  Spanned,      // the archive is split over several volumes
  EntryCount,   // one volume, but the end record's count of entries on it and in all differ
};

class TZipError : public std::runtime_error {
 public:
  TZipError(TZipFault fault, const std::string& message)
      : std::runtime_error(message), FFault(fault) {}
  TZipFault Fault() const { return FFault; }

 private:
  TZipFault FFault;
};

// One central-directory record; the name is a view into the window of the directory held.
struct TZipEntry {
  std::string_view StoredName;  // the stored bytes, not decoded (see DecodeZipEntryName)
  std::uint16_t Flags = 0;      // general-purpose bit flags
  std::uint16_t VersionMadeBy = 0;
};

// An entry name as stored in a ZIP central directory, turned into UTF-8: bit 11 of the
// general-purpose flags means UTF-8; else an MS-DOS host (high byte of version-made-by 0)
// means code page 866; else the bytes are UTF-8 when valid and Windows-1251 when not.
// Returns a view of `stored` when no conversion is needed, else a view of `scratch`.
// Under the flag the bytes are taken as stored even when they are not valid UTF-8.
std::string_view DecodeZipEntryName(std::string_view stored, std::uint16_t flags,
                                    std::uint16_t versionMadeBy, std::string& scratch);

// How a stored name is turned into UTF-8, judged on the whole name as DecodeZipEntryName
// judges it. Each way keeps ASCII bytes as they are and never turns other bytes into ASCII,
// so a name can be cut at an ASCII separator in its stored bytes, and only the part wanted
// decoded, with the way judged on the whole name.
enum class TZipNameCodec {
  zcAsStored,  // UTF-8 (flagged, or valid), or ASCII
  zcCp866,
  zcCp1251,
};
TZipNameCodec ZipEntryNameCodec(std::string_view stored, std::uint16_t flags,
                                std::uint16_t versionMadeBy);
// `bytes` (a stored name, or a part of one cut at an ASCII byte) decoded `codec`'s way: a view
// of `bytes`, or of `scratch`.
std::string_view DecodeZipNamePart(std::string_view bytes, TZipNameCodec codec,
                                   std::string& scratch);

// The last bytes of an archive, read before it is opened (by a read-ahead that asked for them
// from the system's cache). The reader takes them as its first read of the file's end when they
// do end where the file ends, whatever their length, and reads for itself what they lack.
struct TZipTail {
  std::uint64_t Start = 0;  // where they begin in the file
  TFileBytes Bytes;
};

// How much of a central directory is held in memory at once. The directory is read in
// windows: the first when the archive is opened, each later one when the walk gets there, into
// memory reused from window to window (a window grows to hold a record longer than it).
// Bounded windows keep the memory of a check flat however large the largest directory.
struct TZipWindows {
  // Measured warm on the benchmark installation from 256 KiB to 16 MiB: the same time at
  // scale 3 up to 4 MiB, and at scale 1 windows of 1 MiB or less 5 % faster than 4 MiB (a
  // window is walked while the processor's cache still holds it); larger ones only cost
  // memory. The reads stay few: a directory of 60 MB takes 60.
  static constexpr std::size_t DefaultBytes = std::size_t{1} << 20;
  std::size_t First = DefaultBytes;  // read when the archive is opened
  std::size_t Next = DefaultBytes;   // read at a time after it
};

class TZipDirectory {
 public:
  static constexpr std::size_t CentralSize = 46;  // the fixed part of a central record
  static constexpr std::uint32_t CentralSignature = 0x02014b50;

  // Opens `path`, reads its end records and the first window of its central directory (see
  // TZipWindows), which must begin with a record's signature; the records are checked by the
  // walk (or CheckRest). A zero-length
  // file is an archive with no entries. Throws TFileError when the file cannot be opened or
  // read, TZipError when it holds no end record, its directory is not where the end record
  // says (nor where it implies) or is malformed, or the archive spans several volumes.
  explicit TZipDirectory(std::string_view path, const TZipWindows& windows = {});
  // The same for a file already open, which must outlive the walk over the directory.
  explicit TZipDirectory(const TFileReader& file, const TZipWindows& windows = {});
  // The same, starting from `tail` in place of a first read of the file's end when it ends
  // where the file ends (else it is set aside and the file read as usual).
  TZipDirectory(const TFileReader& file, TZipTail tail, const TZipWindows& windows = {});
  // The same for a file the directory keeps, until the whole directory has been read.
  explicit TZipDirectory(std::unique_ptr<TFileReader> file, const TZipWindows& windows = {});
  TZipDirectory(std::unique_ptr<TFileReader> file, TZipTail tail, const TZipWindows& windows = {});
  TZipDirectory(TZipDirectory&&) noexcept = default;
  TZipDirectory& operator=(TZipDirectory&&) noexcept = default;
  ~TZipDirectory();

  // The file's end as the reader reads it first, when the system has it in its cache (read
  // without waiting for the device); nullopt when it has not, or cannot tell. Handed back to
  // the constructor above, it spares that read.
  // With `firstReadOnly`, the shorter end is not tried: a no-wait read the system refused may
  // have asked the device for the bytes already, which a second one then finds, cached or not.
  static std::optional<TZipTail> ReadTailIfCached(const TFileReader& file,
                                                  bool firstReadOnly = false);

  // Whether the whole directory has been read and checked: once the walk has reached its end
  // (or CheckRest has), or at once when it is empty.
  bool Checked() const { return FCount.has_value(); }
  // The number of records; only once Checked() (else std::logic_error).
  std::size_t Count() const;

  // Reads and checks the records the walk has not reached, so that a walk stopped early
  // still rests on a sound directory. Throws as the walk would; nothing once Checked().
  void CheckRest();

  // One walk over the records in stored order (folder entries and duplicates kept), reading
  // the later windows as it gets to them and checking each record as it reads it. Besides
  // the errors the constructor throws, advancing may throw them for any record, and at the end for
  // a count that disagrees with the end record: a walk that ends without throwing has seen the
  // whole directory sound. An entry's name stays valid until the walk moves on. A directory is
  // walked once (a second begin() throws std::logic_error).
  class TIterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = TZipEntry;
    using difference_type = std::ptrdiff_t;
    using pointer = const TZipEntry*;
    using reference = const TZipEntry&;

    TIterator() = default;
    reference operator*() const { return *FEntry; }
    pointer operator->() const { return FEntry; }
    TIterator& operator++() {
      FEntry = FDirectory->Step();
      return *this;
    }
    bool operator==(const TIterator& other) const { return FEntry == other.FEntry; }

   private:
    friend class TZipDirectory;
    explicit TIterator(TZipDirectory& directory)
        : FDirectory(&directory), FEntry(directory.Step()) {}

    TZipDirectory* FDirectory = nullptr;
    const TZipEntry* FEntry = nullptr;  // null at the end
  };

  TIterator begin();
  TIterator end() { return TIterator(); }

 private:
  void Open(std::optional<TZipTail> tail, const TZipWindows& windows);
  // The next record, checked, or null at the end of the directory. Most records lie wholly
  // in the window, sound: they are read here, inline in the caller's loop.
  const TZipEntry* Step() {
    const std::size_t ready = FBytes.size() - FAt;
    if (ready >= CentralSize) {
      const unsigned char* record = FBytes.data() + FAt;
      if (LoadLe32(record) == CentralSignature) {
        const std::size_t size =
            CentralSize + LoadLe16(record + 28) + LoadLe16(record + 30) + LoadLe16(record + 32);
        if (size <= ready) {  // and so within the directory, which the window never passes
          FEntry.VersionMadeBy = LoadLe16(record + 4);
          FEntry.Flags = LoadLe16(record + 8);
          FEntry.StoredName = {reinterpret_cast<const char*>(record + CentralSize),
                               LoadLe16(record + 28)};
          FAt += size;
          ++FWalked;
          return &FEntry;
        }
      }
    }
    return StepBeyondWindow();
  }
  // Step for a record that is not wholly in the window, or is unsound, or for the end.
  const TZipEntry* StepBeyondWindow();
  // Makes at least `need` bytes from the next record on lie in memory, reading the next
  // window after them.
  void Refill(std::size_t need);
  // Once the whole directory has been walked: checks the count, and lets the file go.
  void Finish();
  void ReleaseFile();

  std::unique_ptr<TFileReader> FOwnedFile;
  const TFileReader* FFile = nullptr;  // null once no more of the directory is to be read
  std::size_t FNextWindow = TZipWindows::DefaultBytes;
  std::uint64_t FDirectoryAt = 0;  // where the directory begins in the file
  std::uint64_t FDirectorySize = 0;
  std::uint64_t FStatedEntries = 0;  // as the end records give it
  bool FEntriesFromZip64 = false;
  // The bytes first held: the file's tail when the directory lies within it, else the first
  // window; then the later windows, in memory reused from one to the next.
  TFileBytes FHeld;
  TFileBytes FWindow;
  std::span<const unsigned char> FBytes;  // the part of the directory in memory
  std::uint64_t FBytesAt = 0;             // where FBytes begins within the directory
  std::size_t FAt = 0;                    // the next record, within FBytes
  std::size_t FWalked = 0;                // records walked
  bool FWalkBegun = false;
  std::optional<std::size_t> FCount;  // once the whole directory is checked
  TZipEntry FEntry;
};

}  // namespace tarnwick
