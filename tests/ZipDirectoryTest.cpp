#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/UReadOnlyFile.h"
#include "platform/UZipDirectory.h"
#include "support/UTempFolder.h"
#include "support/UTestFileLayer.h"
#include "support/UZipWriter.h"

namespace tarnwick {
namespace {

using test::MakeZip;
using test::TTempFolder;
using test::TZipWriterEntry;
using test::TZipWriterOptions;

std::vector<TZipWriterEntry> ManyEntries(std::size_t count) {
  std::vector<TZipWriterEntry> entries(count);
  for (std::size_t i = 0; i < count; ++i) {
    entries[i].Name = "t/" + std::to_string(i);
  }
  return entries;
}

std::vector<TZipWriterEntry> Named(std::initializer_list<const char*> names) {
  std::vector<TZipWriterEntry> entries;
  for (const char* name : names) {
    entries.push_back({.Name = name});
  }
  return entries;
}

// The archive lists exactly `entries`, in order, with their flags and hosts.
void ExpectListing(TZipDirectory zip, const std::vector<TZipWriterEntry>& entries) {
  std::size_t i = 0;
  for (const TZipEntry& entry : zip) {
    ASSERT_LT(i, entries.size());
    const TZipWriterEntry& written = entries[i];
    const auto madeBy =
        static_cast<std::uint16_t>(written.Host << 8 | (written.Zip64Extra ? 45 : 20));
    if (entry.StoredName != written.Name || entry.Flags != written.Flags ||
        entry.VersionMadeBy != madeBy) {
      ADD_FAILURE() << "entry " << i << ": " << testing::PrintToString(entry.StoredName)
                    << " flags " << entry.Flags << " made by " << entry.VersionMadeBy;
      return;
    }
    ++i;
  }
  EXPECT_EQ(i, entries.size());
  ASSERT_TRUE(zip.Checked());
  EXPECT_EQ(zip.Count(), entries.size());
}

struct TGoodCase {
  const char* FWhat;
  std::vector<TZipWriterEntry> FEntries;
  TZipWriterOptions FOptions = {};
  std::string FAppended = {};  // bytes after the archive
  // For a fixture built to hold some trap: true when the archive's bytes do hold it.
  std::function<bool(std::string_view bytes)> FHoldsTrap = {};
};

constexpr std::string_view EndSignature("PK\x05\x06", 4);

std::uint64_t Le(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = width; i-- > 0;) {
    value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
  }
  return value;
}

// The number of end-record signatures in `bytes`.
std::size_t EndSignatures(std::string_view bytes) {
  std::size_t count = 0;
  for (std::size_t at = bytes.find(EndSignature); at != std::string_view::npos;
       at = bytes.find(EndSignature, at + 1)) {
    ++count;
  }
  return count;
}

std::vector<TGoodCase> GoodCases() {
  std::vector<TZipWriterEntry> rawNames = {
      {.Name = "\x8f\xe0\xa8\xa2\xa5\xe2/a.txt", .Host = test::ZipHostMsDos},
      {.Name = "\xd0\x9f\xd1\x80\xd0\xb8/b.txt", .Flags = test::ZipFlagUtf8},
      {.Name = std::string("nul\0byte\xff", 9), .Flags = 0x0008},
  };
  std::vector<TZipWriterEntry> zip64Extras = Named({"Meshes/", "Meshes/a.nif", "top.txt"});
  for (TZipWriterEntry& entry : zip64Extras) {
    entry.Zip64Extra = true;
    entry.Data = "data";
  }
  std::vector<TZipWriterEntry> otherExtras = Named({"a/b", "c"});
  otherExtras[0].Extra = std::string("UT\x05\x00\x01\x00\x00\x00\x00", 9);

  // An end record quoted in the comment: complete, and describing an empty archive. Readers
  // that take the last signature they find see no entries at all.
  const std::string fakeEnd = std::string(EndSignature) + std::string(18, '\0');
  const std::string stub = "MZ" + std::string(5000, '\x90');
  // Larger than the first read of the file's end.
  const std::string largeStub = "MZ" + std::string(9000, '\x90');
  const std::size_t firstRead = 8192;
  const auto quotesEnd = [fakeEnd](std::size_t minimumFromEnd) {
    return [fakeEnd, minimumFromEnd](std::string_view bytes) {
      const std::size_t quoted = bytes.rfind(fakeEnd);
      return fakeEnd.size() == 22 && EndSignatures(bytes) == 2 && quoted != bytes.npos &&
             bytes.size() - quoted >= minimumFromEnd;
    };
  };
  // The end record (no comment) and the ZIP64 end record before its locator.
  const auto endRecord = [](std::string_view bytes) { return bytes.size() - 22; };
  const auto zip64Record = [endRecord](std::string_view bytes) {
    return static_cast<std::size_t>(Le(bytes, endRecord(bytes) - 12, 8));
  };
  // The stated directory offset lies before the first read of the file's end, and the
  // directory itself within it: the reader looks where it is told, then finds it in the tail.
  const auto statedBeforeTailFoundInIt = [=](std::string_view bytes) {
    const std::size_t end = endRecord(bytes);
    const std::size_t tailStart = bytes.size() - firstRead;
    return bytes.size() > firstRead && Le(bytes, end + 16, 4) < tailStart &&
           end - Le(bytes, end + 12, 4) >= tailStart;
  };

  return {
      {"stored order, not sorted", Named({"b/x", "A/", "a/y", "readme.txt"})},
      {"folders, duplicates, empty name, backslashes",
       Named({"Textures/", "Textures/a.dds", "Textures/a.dds", "", "Maps\\m1\\map.xdb"})},
      {"raw name bytes, hosts and flags", rawNames},
      {"no entries", {}},
      {"ZIP64 extra fields", zip64Extras, {.Zip64EndRecord = true}},
      {"other extra fields", otherExtras},
      {"data prepended", Named({"a", "b/"}), {.Prepended = stub}},
      {"data prepended, directory beyond the file's tail", ManyEntries(3000), {.Prepended = stub}},
      // Large directories are read, and their records checked, part by part.
      {"data prepended, directory of several parts", ManyEntries(30000), {.Prepended = stub}},
      {"data prepended beyond the first read, directory within it",
       Named({"a", "b/"}),
       {.Prepended = largeStub},
       {},
       statedBeforeTailFoundInIt},
      {"data prepended beyond the first read, directory beyond it too",
       ManyEntries(3000),
       {.Prepended = largeStub}},
      {"data prepended beyond the first read, comment beyond it too",
       Named({"a", "b/"}),
       {.Prepended = largeStub, .Comment = std::string(10000, 'c')}},
      {"data prepended, offsets adjusted",
       Named({"a", "b/"}),
       {.Prepended = largeStub, .DirectoryOffsetShift = std::int64_t(largeStub.size())}},
      {"data prepended, offsets adjusted, directory beyond the first read",
       ManyEntries(3000),
       {.Prepended = stub, .DirectoryOffsetShift = std::int64_t(stub.size())}},
      {"data prepended beyond the first read of a ZIP64 archive",
       zip64Extras,
       {.Zip64EndRecord = true, .Prepended = largeStub},
       {},
       [=](std::string_view bytes) {
         return bytes.size() > firstRead && zip64Record(bytes) < bytes.size() - firstRead;
       }},
      {"data prepended to a ZIP64 archive",
       zip64Extras,
       {.Zip64EndRecord = true, .Prepended = stub}},
      {"data prepended, ZIP64 records without placeholders",
       Named({"a", "b"}),
       {.Zip64EndRecord = true, .Zip64Placeholders = false, .Prepended = stub}},
      // ZIP64 values count only where the end record holds a placeholder.
      {"ZIP64 values disagreeing with real 32-bit values",
       Named({"a", "b"}),
       {.Zip64EndRecord = true, .Zip64Placeholders = false, .Zip64OnlyShift = 3},
       {},
       [=](std::string_view bytes) {
         const std::size_t end = endRecord(bytes);
         const std::size_t zip64 = zip64Record(bytes);
         return Le(bytes, end + 10, 2) == 2 && Le(bytes, zip64 + 32, 8) == 5 &&
                Le(bytes, end + 12, 4) + 3 == Le(bytes, zip64 + 40, 8) &&
                Le(bytes, end + 16, 4) + 3 == Le(bytes, zip64 + 48, 8);
       }},
      {"comment holding an end record",
       Named({"a", "b"}),
       {.Comment = "see " + fakeEnd + " for the format"},
       {},
       quotesEnd(0)},
      {"bytes appended", Named({"a", "b"}), {.Comment = "c"}, "appended"},
      // The end record lies further back than the first, short read of the tail reaches.
      {"long comment holding an end record near its end",
       Named({"a", "b"}),
       {.Comment = std::string(20000, 'x') + fakeEnd + "tail"},
       {},
       [=](std::string_view bytes) {
         return quotesEnd(0)(bytes) && bytes.size() - bytes.find(EndSignature) > 16 * 1024;
       }},
      {"many bytes appended", Named({"a", "b"}), {}, std::string(10000, 'z')},
      {"directory offset past the end", Named({"a", "b"}), {.DirectoryOffsetShift = 1ll << 40}},
      {"65,535 entries without ZIP64", ManyEntries(65535)},
      {"count cut to 16 bits without ZIP64",
       ManyEntries(65537),
       {},
       {},
       [=](std::string_view bytes) { return Le(bytes, endRecord(bytes) + 10, 2) == 1; }},
      {"ZIP64 end record, 70,000 entries", ManyEntries(70000), {.Zip64EndRecord = true}},
  };
}

TEST(ZipDirectory, ListsWellFormedArchives) {
  const TTempFolder folder;
  for (const TGoodCase& good : GoodCases()) {
    SCOPED_TRACE(good.FWhat);
    const std::string bytes = MakeZip(good.FEntries, good.FOptions) + good.FAppended;
    if (good.FHoldsTrap) {
      ASSERT_TRUE(good.FHoldsTrap(bytes)) << "the fixture does not hold what it is named for";
    }
    ExpectListing(TZipDirectory(folder.WriteFile("a.pak", bytes)), good.FEntries);
  }
}

// The file's end handed over as already read, of any length, serves as the reader's own
// first read would; bytes that are not the file's end are set aside.
TEST(ZipDirectory, ListsTheSameFromATailHandedOver) {
  for (const TGoodCase& good : GoodCases()) {
    SCOPED_TRACE(good.FWhat);
    const std::string bytes = MakeZip(good.FEntries, good.FOptions) + good.FAppended;
    const test::TMemoryFile file(bytes);
    const auto tail = [&](std::size_t size, std::uint64_t start) {
      TZipTail given{start, TFileBytes(size)};
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(
                                      std::min<std::uint64_t>(start, bytes.size() - size)),
                  size, given.Bytes.Room().begin());
      return given;
    };
    for (const std::size_t size : {std::size_t{1}, std::size_t{30}, std::size_t{5000},
                                   std::size_t{8192}, std::size_t{70000}, bytes.size()}) {
      SCOPED_TRACE(size);
      const std::size_t held = std::min(size, bytes.size());
      ExpectListing(TZipDirectory(file, tail(held, bytes.size() - held)), good.FEntries);
      if (held > 1) {
        // Not where the file ends: the reader reads for itself.
        ExpectListing(TZipDirectory(file, tail(held - 1, bytes.size() - held)), good.FEntries);
      }
    }
  }
}

// Records of varied sizes (names of 1 to 300 bytes, some with extra fields), more than the
// first read of an archive's end holds: the directory is read from the file, in windows.
std::vector<TZipWriterEntry> VariedEntries() {
  std::vector<TZipWriterEntry> entries;
  for (std::size_t i = 0; i < 60; ++i) {
    TZipWriterEntry entry{.Name = "Top" + std::to_string(i % 3) + "/" +
                                  std::string(1 + i * 37 % 300, static_cast<char>('a' + i % 26))};
    if (i % 4 == 1) {
      entry.Extra = std::string(
          "\x99\x99\x04\x00"
          "abcd",
          8);
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

// However the directory is cut into windows, the walk lists the same records: first windows
// ending at every byte of the first records (in a fixed part, a name, an extra field), later
// windows shorter than a record's fixed part, than a record, and longer than several.
TEST(ZipDirectory, ListsTheSameInAnyWindows) {
  const std::vector<TZipWriterEntry> entries = VariedEntries();
  const std::string bytes = MakeZip(entries);
  ASSERT_GT(bytes.size(), 12000u) << "the directory lies within the first read of the end";
  const test::TMemoryFile file(bytes);
  for (std::size_t first = 0; first <= 800; ++first) {
    for (const std::size_t next : {1, 45, 46, 47, 333, 4096}) {
      SCOPED_TRACE(testing::Message() << "windows " << first << ", " << next);
      ExpectListing(TZipDirectory(file, TZipWindows{first, next}), entries);
      if (HasFatalFailure() || HasNonfatalFailure()) {
        return;
      }
    }
  }
  for (const TGoodCase& good : GoodCases()) {
    SCOPED_TRACE(good.FWhat);
    const test::TMemoryFile goodFile(MakeZip(good.FEntries, good.FOptions) + good.FAppended);
    for (const TZipWindows windows : {TZipWindows{46, 1}, TZipWindows{100, 999}}) {
      ExpectListing(TZipDirectory(goodFile, windows), good.FEntries);
    }
  }
}

// No read takes more than a window of a large directory (here of 18 MB), beyond the file's
// end read first: the memory a walk holds does not grow with the directory.
TEST(ZipDirectory, NoReadTakesMoreThanAWindow) {
  class TLargestRead final : public TFileReader {
   public:
    explicit TLargestRead(std::string bytes) : FFile(std::move(bytes)) {}
    std::uint64_t Size() const override { return FFile.Size(); }
    void ReadAt(std::uint64_t offset, std::span<unsigned char> buffer) const override {
      FLargest = std::max(FLargest, buffer.size());
      FFile.ReadAt(offset, buffer);
    }
    TFileBytes ReadInParts(std::uint64_t offset, std::size_t size,
                           const TReadProgress& progress) const override {
      FLargest = std::max(FLargest, size);
      return TFileReader::ReadInParts(offset, size, progress);
    }
    std::size_t FLargestRead() const { return FLargest; }

   private:
    test::TMemoryFile FFile;
    mutable std::size_t FLargest = 0;
  };
  std::vector<TZipWriterEntry> large(40000);
  for (std::size_t i = 0; i < large.size(); ++i) {
    large[i].Name = "GameMechanics/Unit/" + std::string(420, 'u') + std::to_string(i);
  }
  const TLargestRead file(MakeZip(large));
  ExpectListing(TZipDirectory(file), large);
  EXPECT_LE(file.FLargestRead(), TZipWindows::DefaultBytes);
  EXPECT_GT(file.FLargestRead(), TZipWindows::DefaultBytes / 2);
}

TEST(ZipDirectory, ZeroLengthFileHasNoEntries) {
  const TTempFolder folder;
  TZipDirectory zip(folder.WriteFile("empty.pak"));
  EXPECT_EQ(zip.Count(), 0u);
  EXPECT_TRUE(zip.begin() == zip.end());
}

struct TBadCase {
  const char* FWhat;
  std::string FBytes;
  TZipFault FFault;
};

std::vector<TBadCase> BadCases() {
  const auto names = Named({"a/x", "a/y", "b"});
  const auto zip = [&](TZipWriterOptions options) { return MakeZip(names, options); };
  const std::string whole = zip({});
  const std::string commented = zip({.Comment = "abc"});
  std::string zip64Lost = zip({.Zip64EndRecord = true});
  zip64Lost[zip64Lost.rfind("PK\x06\x06") + 3] = '\0';
  EXPECT_EQ(zip64Lost.find("PK\x06\x06"), std::string::npos);

  // A directory read in several parts, spoilt in its last; and one beyond the first read of
  // the archive's end, spoilt in its last window.
  const std::vector<TZipWriterEntry> large = ManyEntries(30000);
  const std::vector<TZipWriterEntry> varied = VariedEntries();

  using enum TZipFault;
  return {
      {"not an archive", "plain text, long enough to hold an end record", NoEndRecord},
      {"shorter than an end record", "PK\x05\x06", NoEndRecord},
      {"cut off in the end record", whole.substr(0, whole.size() - 5), NoEndRecord},
      {"comment runs past the end", commented.substr(0, commented.size() - 1), NoEndRecord},
      {"directory truncated", zip({.TruncateDirectoryBy = 10}), Corrupt},
      {"bad record signature", zip({.BadRecordSignature = true}), Corrupt},
      {"large directory, bad last signature", MakeZip(large, {.BadRecordSignature = true}),
       Corrupt},
      {"large directory truncated", MakeZip(large, {.TruncateDirectoryBy = 10}), Corrupt},
      {"varied records, bad last signature", MakeZip(varied, {.BadRecordSignature = true}),
       Corrupt},
      {"varied records, last one runs past", MakeZip(varied, {.DirectorySizeShift = -1}), Corrupt},
      {"varied records, count too high", MakeZip(varied, {.CountAdjustment = 1}), Corrupt},
      {"count too high", zip({.CountAdjustment = 1}), Corrupt},
      {"count too low", zip({.CountAdjustment = -1}), Corrupt},
      {"entries stated, empty directory", MakeZip({}, {.CountAdjustment = 2}), Corrupt},
      {"size too small: last record runs past", zip({.DirectorySizeShift = -1}), Corrupt},
      {"size too large: runs into the end record", zip({.DirectorySizeShift = 1}), Corrupt},
      {"neither stated nor implied position",
       zip({.DirectoryOffsetShift = 7, .DirectorySizeShift = -1}), Corrupt},
      {"directory of 4 GB claimed", zip({.DirectorySizeShift = 0xF0000000}), Corrupt},
      {"ZIP64 directory of an exabyte claimed",
       zip({.Zip64EndRecord = true, .DirectorySizeShift = 1ll << 60}), Corrupt},
      {"ZIP64 end record missing", zip64Lost, Corrupt},
      {"ZIP64 count too high", zip({.Zip64EndRecord = true, .CountAdjustment = 1}), Corrupt},
      {"disk number", zip({.DiskNumber = 1}), Spanned},
      {"ZIP64 disk number", zip({.Zip64EndRecord = true, .DiskNumber = 1}), Spanned},
      {"count on this disk differs", zip({.DiskCountAdjustment = -1}), EntryCount},
      {"ZIP64 count on this disk differs", zip({.Zip64EndRecord = true, .DiskCountAdjustment = 1}),
       EntryCount},
  };
}

TEST(ZipDirectory, RefusesMalformedArchives) {
  const TTempFolder folder;
  for (const TBadCase& bad : BadCases()) {
    SCOPED_TRACE(bad.FWhat);
    const std::string path = folder.WriteFile("bad.pak", bad.FBytes);
    try {
      TZipDirectory zip(path);
      zip.CheckRest();  // a fault beyond the first window is found on the walk
      ADD_FAILURE() << "opened with " << zip.Count() << " entries";
    } catch (const TZipError& error) {
      EXPECT_EQ(error.Fault(), bad.FFault) << error.what();
    }
  }
}

// How reading `bytes` to the directory's end in `windows` ends: the fault and its message.
std::string RefusalOf(const std::string& bytes, const TZipWindows& windows) {
  try {
    const test::TMemoryFile file(bytes);
    TZipDirectory zip(file, windows);
    zip.CheckRest();
    return "opened";
  } catch (const TZipError& error) {
    return std::to_string(static_cast<int>(error.Fault())) + ": " + error.what();
  }
}

// A fault found in a later window is the fault, with the message, found when the whole
// directory is read at once.
TEST(ZipDirectory, RefusesMalformedArchivesInAnyWindows) {
  for (const TBadCase& bad : BadCases()) {
    SCOPED_TRACE(bad.FWhat);
    const std::string whole = RefusalOf(bad.FBytes, {});
    ASSERT_NE(whole, "opened");
    for (const TZipWindows windows :
         {TZipWindows{0, 1}, TZipWindows{46, 1}, TZipWindows{100, 999}, TZipWindows{5000, 46}}) {
      EXPECT_EQ(RefusalOf(bad.FBytes, windows), whole) << windows.First << ", " << windows.Next;
    }
  }
}

TEST(ZipDirectory, RefusesWhatIsNotARegularFile) {
  const TTempFolder folder;
  EXPECT_THROW(TZipDirectory{folder.MakeFolder("folder.pak")}, TFileError);
  EXPECT_THROW(TZipDirectory{folder.PathOf("missing.pak")}, TFileError);
  EXPECT_THROW(TZipDirectory{""}, TFileError);
}

TEST(ZipDirectory, OpensPathInOtherLetterCase) {
  const TTempFolder folder;
  folder.WriteFile("Data/Sound.pak", MakeZip({"Sounds/a.wav"}));
  // Formed in the spelling the game's code uses; the disk spells it otherwise.
  TZipDirectory zip(folder.PathOf("data/sound.pak"));
  zip.CheckRest();
  EXPECT_EQ(zip.Count(), 1u);
}

TEST(ReadOnlyFile, ReadsRanges) {
  const TTempFolder folder;
  // A pattern whose period is no power of two, so a read at the wrong offset shows.
  std::string bytes(10007, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>(i % 251);
  }
  const std::string_view all(bytes);
  const TReadOnlyFile file(folder.WriteFile("f.bin", bytes));
  ASSERT_EQ(file.Size(), bytes.size());
  const auto text = [](const TFileBytes& read) {
    return std::string_view(reinterpret_cast<const char*>(read.Bytes().data()),
                            read.Bytes().size());
  };
  EXPECT_EQ(text(file.Read(13, 100)), all.substr(13, 100));
  EXPECT_EQ(text(file.Read(all.size() - 5, 5)), all.substr(all.size() - 5));
  EXPECT_TRUE(file.Read(all.size(), 0).Bytes().empty());

  EXPECT_THROW(file.Read(bytes.size() - 5, 6), TFileError);
  EXPECT_THROW(file.Read(~std::uint64_t{0}, 2), TFileError);
  std::string read(10, '\0');
  EXPECT_THROW(file.ReadAt(bytes.size() - 5, {reinterpret_cast<unsigned char*>(read.data()), 6}),
               TFileError);
}

// A range of several MiB holds the file's bytes from its first to its last, and they move
// with their object.
TEST(ReadOnlyFile, ReadsRangesOfSeveralMebibytes) {
  const TTempFolder folder;
  std::string bytes((std::size_t{5} << 20) + 10007, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>(i % 251);
  }
  const TReadOnlyFile file(folder.WriteFile("f.bin", bytes));
  for (const std::size_t offset : {std::size_t{0}, std::size_t{3}, std::size_t{3} << 20}) {
    SCOPED_TRACE(offset);
    TFileBytes read = file.Read(offset, bytes.size() - offset);
    const TFileBytes moved = std::move(read);
    EXPECT_TRUE(read.Bytes().empty());
    EXPECT_TRUE(
        std::equal(moved.Bytes().begin(), moved.Bytes().end(), bytes.begin() + offset, bytes.end(),
                   [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); }));
  }
}

// A large range read in parts hands over its start as it comes in, already holding the
// file's bytes, and at last all of it.
TEST(ReadOnlyFile, HandsOverALargeRangeAsItIsRead) {
  const TTempFolder folder;
  std::string bytes(700'000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>(i % 251);
  }
  const TReadOnlyFile file(folder.WriteFile("f.bin", bytes));
  std::vector<std::size_t> handedOver;
  const TFileBytes read = file.ReadInParts(3, bytes.size() - 3, [&](auto ready) {
    handedOver.push_back(ready.size());
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(ready.data()), ready.size()),
              std::string_view(bytes).substr(3, ready.size()));
  });
  ASSERT_GT(handedOver.size(), 1u);
  EXPECT_TRUE(std::is_sorted(handedOver.begin(), handedOver.end()));
  EXPECT_EQ(handedOver.back(), bytes.size() - 3);
  EXPECT_EQ(read.Bytes().size(), bytes.size() - 3);
}

// A file that shrinks while it is read (another program rewrites it, a network share loses
// it) must give a read error, never a fault that ends the process.
TEST(ReadOnlyFile, AFileTruncatedAfterOpeningGivesAnError) {
  const TTempFolder folder;
  // Large enough that a reader which maps big ranges instead of reading them would map it.
  const std::string path = folder.WriteFile("big.pak", std::string((17u << 20) + 5, 'x'));
  const TReadOnlyFile file(path);
  std::filesystem::resize_file(path, 4096);
  EXPECT_THROW(file.Read(0, static_cast<std::size_t>(file.Size())), TFileError);
  EXPECT_THROW(file.Read(8192, 100), TFileError);
  EXPECT_EQ(file.Read(0, 4096).Bytes().size(), 4096u);
}

// The records of the archive in `file`, read and checked to the directory's end.
std::size_t CheckedCount(const TFileReader& file) {
  TZipDirectory zip(file);
  zip.CheckRest();
  return zip.Count();
}

// The same for whole archives, small and with a directory of more than 16 MiB (read in
// several windows), through files that fail or shrink at their start, in their directory and
// in their end record.
TEST(ZipDirectory, FilesThatFailOrShrinkWhileReadGiveFileErrors) {
  std::vector<TZipWriterEntry> large(40000);
  for (std::size_t i = 0; i < large.size(); ++i) {
    large[i].Name = "GameMechanics/Unit/" + std::string(420, 'u') + std::to_string(i);
  }
  for (const std::string& bytes : {MakeZip({"a/b", "c"}), MakeZip(large)}) {
    SCOPED_TRACE(bytes.size());
    ASSERT_GT(CheckedCount(test::TMemoryFile(bytes)), 0u);
    const std::uint64_t size = bytes.size();
    // The first read takes the end record and, for small archives, the directory with it;
    // later reads take the rest of a large directory, which a shrunk file no longer holds.
    for (const std::uint64_t at :
         {size - 1, size - std::min<std::uint64_t>(size, 100), size * 3 / 4}) {
      SCOPED_TRACE(at);
      EXPECT_THROW(CheckedCount(test::TMemoryFile(bytes, {.BadByte = at})), TFileError);
    }
    if (size > 8192) {
      EXPECT_THROW(CheckedCount(test::TMemoryFile(bytes, {.ShrinkTo = size / 2})), TFileError);
    }
  }
}

TEST(ZipDirectory, EntryNamesFollowTheFlagThenTheHostThenValidity) {
  constexpr std::uint16_t Utf8Flag = 0x0800;
  constexpr std::uint16_t MsDos = 0x0014;  // host 0, version 2.0
  constexpr std::uint16_t Unix = 0x031E;   // host 3
  constexpr std::uint16_t Ntfs = 0x0A14;   // host 10
  const std::string utf8 = "Моды/Привет.xdb";
  const std::string cp866 = "\x8F\xE0\xA8\xA2\xA5\xE2/a.xdb";
  const std::string cp1251 = "\xCF\xF0\xE8\xE2\xE5\xF2/a.xdb";
  const std::string ascii = "GameMechanics/Unit/x.xdb";
  const std::string utf8Zhe = "\xD0\x96";  // Ж

  struct TCase {
    const char* FWhat;
    const std::string& FStored;
    std::uint16_t FFlags;
    std::uint16_t FMadeBy;
    std::string_view FName;
    bool FAsStored;
  };
  const TCase cases[] = {
      {"flag: UTF-8 even from MS-DOS", utf8, Utf8Flag, MsDos, utf8, true},
      {"flag: bytes kept even when not UTF-8", cp1251, Utf8Flag, Unix, cp1251, true},
      {"MS-DOS host: code page 866", cp866, 0, MsDos, "Привет/a.xdb", false},
      {"MS-DOS host: ASCII costs nothing", ascii, 0, MsDos, ascii, true},
      {"MS-DOS host: UTF-8 bytes read as 866", utf8Zhe, 0, MsDos, "╨Ц", false},
      {"other host: valid UTF-8 as stored", utf8, 0, Unix, utf8, true},
      {"other host: else Windows-1251", cp1251, 0, Ntfs, "Привет/a.xdb", false},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.FWhat);
    std::string scratch = "old";
    const std::string_view name =
        DecodeZipEntryName(test.FStored, test.FFlags, test.FMadeBy, scratch);
    EXPECT_EQ(name, test.FName);
    if (test.FAsStored) {
      EXPECT_EQ(name.data(), test.FStored.data());
      EXPECT_EQ(scratch, "old");
    } else {
      EXPECT_EQ(name.data(), scratch.data());
    }
  }
}

// A name cut at its first separator on its stored bytes, its part decoded the way judged on the
// whole name, gives what decoding the whole name and cutting it gives, in every way a name is
// stored.
TEST(ZipDirectory, NamesCutBeforeDecodingGiveTheDecodedNamesCut) {
  constexpr std::uint16_t Utf8Flag = 0x0800;
  const std::string names[] = {
      "GameMechanics/Unit/x.xdb",
      "\x8F\xE0\xA8\xA2\xA5\xE2/a.xdb",      // 866 or 1251 bytes
      "\xCF\xF0\xE8\xE2\xE5\xF2\\a\\b.xdb",  // a backslash after them
      "Моды/Привет.xdb",                     // UTF-8
      "Моды/\xFF.xdb",                       // UTF-8 before, invalid after
      "\xD0/\x9F",                           // a character cut by the separator
      "Textures/\xCF\xF0\xE8\xE2",           // ASCII before, 1251 after
      "\xE9\xF1\xE8",                        // no separator at all
      "/leading",
      "",
  };
  for (const std::string& stored : names) {
    for (const std::uint16_t flags : {std::uint16_t{0}, Utf8Flag}) {
      for (const std::uint16_t madeBy : {std::uint16_t{0x0014}, std::uint16_t{0x031E}}) {
        for (const bool backslash : {false, true}) {
          SCOPED_TRACE(testing::Message() << stored << " flags " << flags << " made by " << madeBy
                                          << " backslash " << backslash);
          const auto cut = [backslash](std::string_view name) {
            return name.substr(
                0, std::min(name.find('/'), backslash ? name.find('\\') : std::string::npos));
          };
          std::string wholeScratch;
          const std::string expected(cut(DecodeZipEntryName(stored, flags, madeBy, wholeScratch)));
          std::string partScratch;
          const TZipNameCodec codec = ZipEntryNameCodec(stored, flags, madeBy);
          EXPECT_EQ(DecodeZipNamePart(cut(stored), codec, partScratch), expected);
        }
      }
    }
  }
}

}  // namespace
}  // namespace tarnwick
