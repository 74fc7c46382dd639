// The file version read from executables built by the tests: the field and word order, which
// resource is chosen, and malformed files of every kind giving no version.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "platform/UFileVersion.h"
#include "support/UPeWriter.h"
#include "support/UTempFolder.h"

namespace tarnwick::test {
namespace {

using TVersion = std::array<std::uint16_t, 4>;

std::optional<TVersion> VersionOf(const std::string& bytes) {
  const TTempFolder folder;
  return ReadFileVersion(folder.WriteFile("VX_Game.exe", bytes));
}

TPeVersionBlock Block(const TVersion& fileVersion, std::uint16_t language = 0x0409) {
  TPeVersionBlock block;
  block.Language = language;
  block.FileVersion = fileVersion;
  block.ProductVersion = {9, 8, 7, 6};  // never what is read
  return block;
}

TPeVersionEntry Entry(std::uint16_t id, const TVersion& fileVersion) {
  TPeVersionEntry entry;
  entry.Id = id;
  entry.Languages = {Block(fileVersion)};
  return entry;
}

TEST(FileVersion, ReadsTheFileVersionInOrderFromBothFormats) {
  // Parts with the high bit set or zero catch swapped words, sign extension and the product
  // version read by mistake.
  const std::vector<TVersion> versions{
      {1, 3, 0, 2}, {65535, 0, 1, 2}, {0, 65535, 32768, 65535}, {3, 1, 0, 0}};
  for (const bool plus : {false, true}) {
    for (const TVersion& version : versions) {
      SCOPED_TRACE(testing::Message() << (plus ? "PE32+ " : "PE32 ") << version[0] << "."
                                      << version[1] << "." << version[2] << "." << version[3]);
      TPeOptions options;
      options.Pe32Plus = plus;
      options.Versions = {Entry(1, version)};
      EXPECT_EQ(VersionOf(MakePe(options)), version);
    }
  }
}

TEST(FileVersion, TakesTheEntryWithIdOneElseTheFirstAndItsFirstLanguage) {
  TPeVersionEntry named = Entry(0, {5, 0, 0, 0});
  named.Name = "VERSION";
  TPeVersionEntry twoLanguages = Entry(1, {4, 0, 0, 0});
  twoLanguages.Languages = {Block({4, 0, 0, 0}, 0x0419), Block({1, 0, 0, 0}, 0x0409)};
  struct TCase {
    const char* FName;
    std::vector<TPeVersionEntry> FEntries;
    TVersion FExpected;
  };
  const std::vector<TCase> cases{
      {"ID 1 after another", {Entry(2, {2, 0, 0, 0}), Entry(1, {1, 0, 0, 0})}, {1, 0, 0, 0}},
      {"no ID 1", {Entry(3, {3, 0, 0, 0}), Entry(2, {2, 0, 0, 0})}, {3, 0, 0, 0}},
      {"ID 1 after a named entry", {named, Entry(1, {1, 0, 0, 0})}, {1, 0, 0, 0}},
      {"a named entry first, no ID 1", {named, Entry(7, {7, 0, 0, 0})}, {5, 0, 0, 0}},
      {"two languages", {twoLanguages}, {4, 0, 0, 0}},
  };
  for (const TCase& testCase : cases) {
    SCOPED_TRACE(testCase.FName);
    TPeOptions options;
    options.Versions = testCase.FEntries;
    EXPECT_EQ(VersionOf(MakePe(options)), testCase.FExpected);
  }
}

TEST(FileVersion, SkipsKeysOfAnyLengthToTheNextBoundary) {
  // The fixed structure starts 8, 12, 36 and 40 bytes into these blocks.
  for (const char* key : {"", "A", "VS_VERSION_INF", "VS_VERSION_INFO"}) {
    SCOPED_TRACE(key);
    TPeOptions options;
    options.Versions = {Entry(1, {2, 4, 6, 8})};
    options.Versions[0].Languages[0].Key = key;
    EXPECT_EQ(VersionOf(MakePe(options)), (TVersion{2, 4, 6, 8}));
  }
}

TEST(FileVersion, MalformedOrMissingStructuresGiveNoVersion) {
  struct TCase {
    const char* FName;
    std::function<void(TPeOptions&)> FBreak;
  };
  const auto block = [](TPeOptions& options) -> TPeVersionBlock& {
    return options.Versions[0].Languages[0];
  };
  const std::vector<TCase> cases{
      {"value length 51", [&](TPeOptions& o) { block(o).ValueLength = 51; }},
      {"value length 53", [&](TPeOptions& o) { block(o).ValueLength = 53; }},
      {"value length 0", [&](TPeOptions& o) { block(o).ValueLength = 0; }},
      {"no resource section", [](TPeOptions& o) { o.ResourceSection = false; }},
      {"no resource directory listed", [](TPeOptions& o) { o.DataDirectoryCount = 2; }},
      {"no version resource", [](TPeOptions& o) { o.Versions.clear(); }},
      {"versions under another type", [](TPeOptions& o) { o.VersionType = 6; }},
      {"version type named", [](TPeOptions& o) { o.VersionTypeName = "VERSION"; }},
      {"no language", [](TPeOptions& o) { o.Versions[0].Languages.clear(); }},
      {"type entry outside the file", [](TPeOptions& o) { o.TypeLink = TPeLink::plOutsideFile; }},
      {"name entry outside the file",
       [](TPeOptions& o) { o.Versions[0].Link = TPeLink::plOutsideFile; }},
      {"language entry outside the file",
       [&](TPeOptions& o) { block(o).Link = TPeLink::plOutsideFile; }},
      {"type entry back to the root", [](TPeOptions& o) { o.TypeLink = TPeLink::plRoot; }},
      {"name entry back to the root", [](TPeOptions& o) { o.Versions[0].Link = TPeLink::plRoot; }},
      {"name entry to itself", [](TPeOptions& o) { o.Versions[0].Link = TPeLink::plItself; }},
      {"name entry to itself, data first",
       [](TPeOptions& o) {
         // Followed blindly, the loop leads to the data entry and a version.
         o.Versions.insert(o.Versions.begin(), o.Versions[0]);
         o.Versions[0].Id = 2;
         o.Versions[0].AsData = true;
         o.Versions[1].Link = TPeLink::plItself;
       }},
      {"language entry to itself", [&](TPeOptions& o) { block(o).Link = TPeLink::plItself; }},
      {"data entry for a name", [](TPeOptions& o) { o.Versions[0].AsData = true; }},
      {"data outside the file", [&](TPeOptions& o) { block(o).DataRvaShift = 0x10'0000; }},
      {"data in no section", [&](TPeOptions& o) { block(o).DataRvaShift = 0x7000'0000; }},
      {"data size past the section", [&](TPeOptions& o) { block(o).DataSizeShift = 0x1000; }},
      {"block longer than the data", [&](TPeOptions& o) { block(o).LengthShift = 1; }},
      {"block ends inside its value", [&](TPeOptions& o) { block(o).LengthShift = -100; }},
      {"block ends inside its key", [&](TPeOptions& o) { block(o).LengthShift = -140; }},
      {"section past the end of the file", [](TPeOptions& o) { o.ResourceRawSizeShift = 0x1000; }},
      {"cut in the DOS header", [](TPeOptions& o) { o.Cut = TPeCut::pcDosHeader; }},
      {"cut in the PE header", [](TPeOptions& o) { o.Cut = TPeCut::pcPeHeader; }},
      {"cut in the optional header", [](TPeOptions& o) { o.Cut = TPeCut::pcOptionalHeader; }},
      {"cut in the section table", [](TPeOptions& o) { o.Cut = TPeCut::pcSectionTable; }},
      {"cut in the resource tree", [](TPeOptions& o) { o.Cut = TPeCut::pcResourceTree; }},
      {"cut in the version block", [](TPeOptions& o) { o.Cut = TPeCut::pcVersionBlock; }},
  };
  for (const bool plus : {false, true}) {
    for (const TCase& testCase : cases) {
      SCOPED_TRACE(testing::Message() << (plus ? "PE32+: " : "PE32: ") << testCase.FName);
      TPeOptions options;
      options.Pe32Plus = plus;
      options.Versions = {Entry(1, {1, 3, 0, 2})};
      ASSERT_TRUE(VersionOf(MakePe(options)));  // the same file unbroken has a version
      testCase.FBreak(options);
      EXPECT_EQ(VersionOf(MakePe(options)), std::nullopt);
    }
  }
}

TEST(FileVersion, FilesThatAreNotExecutablesOrHaveBrokenHeadersGiveNoVersion) {
  const TTempFolder folder;
  // A PE32 file with one byte or word changed; the offsets are those of the writer's layout.
  const auto patched = [](std::size_t at, std::initializer_list<unsigned char> bytes) {
    std::string file = MakePeWithVersion({1, 0, 0, 0});
    for (const unsigned char byte : bytes) {
      file[at++] = static_cast<char>(byte);
    }
    return file;
  };
  const std::vector<std::pair<const char*, std::string>> files{
      {"empty", ""},
      {"text", "This is not a program.\n"},
      {"MZ alone", "MZ"},
      {"no MZ", patched(0, {'Z', 'M'})},
      {"a 16-bit executable", patched(0x80, {'N', 'E'})},
      {"PE header past the end", patched(0x3f, {0x40})},
      {"a ROM image's optional header", patched(0x98, {0x07, 0x01})},
      {"resource directory past the listed count", patched(0x98 + 92, {2})},
      {"section table past the end", patched(0x86, {0xff, 0xff})},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadFileVersion(folder.WriteFile(name, bytes)), std::nullopt);
  }
  EXPECT_EQ(ReadFileVersion(folder.PathOf("missing.exe")), std::nullopt);
  EXPECT_EQ(ReadFileVersion(folder.MakeFolder("folder.exe")), std::nullopt);
  EXPECT_EQ(ReadFileVersion(""), std::nullopt);
}

TEST(FileVersion, FindsTheFileWithoutRegardToLetterCase) {
  const TTempFolder folder;
  folder.WriteFile("BIN/vx_game.EXE", MakePeWithVersion({1, 3, 0, 2}));
  EXPECT_EQ(ReadFileVersion(folder.PathOf("bin/VX_Game.exe")), (TVersion{1, 3, 0, 2}));
}

TEST(FileVersion, EveryTruncationGivesNoVersion) {
  // The resource section runs to the end of the file, so any shorter file misses part of it.
  // The file is cut shorter step by step in place (cheaper than writing a new file each time).
  for (const bool plus : {false, true}) {
    TPeOptions options;
    options.Pe32Plus = plus;
    const std::string whole = MakePe(options);
    const TTempFolder folder;
    const std::string path = folder.WriteFile("VX_Game.exe", whole);
    ASSERT_TRUE(ReadFileVersion(path));
    for (std::size_t size = whole.size(); size-- > 0;) {
      std::filesystem::resize_file(path, size);
      ASSERT_EQ(ReadFileVersion(path), std::nullopt) << (plus ? "PE32+ " : "PE32 ") << size;
    }
  }
}

// Overwrites one byte of a file in place.
void PatchByte(const std::string& path, std::size_t at, char value) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(at));
  file.put(value);
  ASSERT_TRUE(file.good());
}

TEST(FileVersion, ACorruptedByteNeverInventsAVersion) {
  // Whatever a corrupted byte does to offsets, counts and sizes, the reader finishes inside
  // the file (the sanitizers see every read) and gives no version, or one the file holds:
  // unless the byte is one of a version's own fields, a version read from anywhere else
  // means the reader followed a broken offset. (Wider corruption is left to the PE fuzzer.)
  constexpr std::string_view FixedSignature("\xbd\x04\xef\xfe", 4);
  for (const bool plus : {false, true}) {
    TPeOptions options;
    options.Pe32Plus = plus;
    options.Versions = {Entry(2, {2, 0, 0, 0}), Entry(1, {1, 3, 0, 2})};
    const std::string whole = MakePe(options);
    const TTempFolder folder;
    const std::string path = folder.WriteFile("VX_Game.exe", whole);
    ASSERT_EQ(ReadFileVersion(path), (TVersion{1, 3, 0, 2}));
    // The file version fields of every fixed version structure.
    std::vector<std::size_t> versionFields;
    for (std::size_t at = whole.find(FixedSignature); at != std::string::npos;
         at = whole.find(FixedSignature, at + 1)) {
      versionFields.push_back(at + 8);
    }
    ASSERT_FALSE(versionFields.empty());
    const auto inVersionField = [&](std::size_t at) {
      return std::any_of(versionFields.begin(), versionFields.end(),
                         [at](std::size_t field) { return at >= field && at < field + 8; });
    };
    for (std::size_t at = 0; at < whole.size(); ++at) {
      for (const unsigned char flip : {0xffu, 0x80u}) {
        PatchByte(path, at, static_cast<char>(static_cast<unsigned char>(whole[at]) ^ flip));
        const auto version = ReadFileVersion(path);
        if (version && !inVersionField(at)) {
          EXPECT_TRUE(*version == (TVersion{1, 3, 0, 2}) || *version == (TVersion{2, 0, 0, 0}))
              << "byte " << at << " ^ " << unsigned{flip};
        }
      }
      PatchByte(path, at, whole[at]);
    }
  }
}

}  // namespace
}  // namespace tarnwick::test
