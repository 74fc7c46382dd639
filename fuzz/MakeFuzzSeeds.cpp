// make-fuzz-seeds FOLDER: writes the seed corpora of the fuzzers into FOLDER, one subfolder
// per fuzzer (zip-directory, file-version, wine-registry, launcher-files, check-run), built by the
// test-support writers so that every seed is a file the readers meet in practice or a deliberate
// fault. Each subfolder is emptied first; a stamp file marks the end of a complete write.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/UPeWriter.h"
#include "support/UZipWriter.h"

namespace {

namespace fs = std::filesystem;
using namespace tarnwick::test;

// Must match the marks the fuzzers cut their input at.
constexpr std::string_view PieceMark = "\n--8<--\n";
// Begins like PieceMark but has a space where that mark has a line feed, so neither mark is ever
// found inside the other.
constexpr std::string_view UserFileMark = "\n--8<-- user.reg\n";

// One fuzzer's folder of seeds. Constructing it deletes what the folder held, so a second TCorpus
// for the same fuzzer would discard the seeds the first one wrote.
class TCorpus {
 public:
  TCorpus(const fs::path& root, const std::string& fuzzer) : FFolder(root / fuzzer) {
    // Clears seeds of earlier runs, which would otherwise stay after being renamed or dropped
    // here. The fuzzer name must not be empty, as the path would then be the root with every
    // corpus in it. A folder that does not exist yet is no error.
    fs::remove_all(FFolder);
    fs::create_directories(FFolder);
  }
  // The name alone picks the path, so names must differ within one corpus.
  void Add(const std::string& name, std::string_view bytes) const {
    WriteBytes((FFolder / name).string(), bytes);
  }

 private:
  fs::path FFolder;
};

// Copies each name into its entry and leaves the other fields at their defaults, so the result
// does not depend on the caller's strings.
std::vector<TZipWriterEntry> Named(std::initializer_list<std::string_view> names) {
  std::vector<TZipWriterEntry> entries;
  for (const std::string_view name : names) {
    entries.push_back({.Name = std::string(name)});
  }
  return entries;
}

// Built on the first call and then shared by reference. Most ZIP seeds start from these five
// entries, so that they differ from "typical" only in the options given.
const std::vector<TZipWriterEntry>& TypicalEntries() {
  static const std::vector<TZipWriterEntry> entries =
      Named({"GameMechanics/", "GameMechanics/Unit/Peasant.xdb", "Textures/Units/peasant.dds",
             "Maps/Tutorial/map.xdb", "readme.txt"});
  return entries;
}

// Builds every archive in memory as a pair of seed name and file bytes; WriteZipSeeds puts them on
// disk.
std::vector<std::pair<std::string, std::string>> ZipSeeds() {
  std::vector<std::pair<std::string, std::string>> seeds;
  const auto add = [&](std::string name, const std::vector<TZipWriterEntry>& entries,
                       const TZipWriterOptions& options = {}) {
    seeds.emplace_back(std::move(name), MakeZip(entries, options));
  };
  add("typical", TypicalEntries());
  add("empty-archive", {});
  // Names with bytes beyond ASCII come with the UTF-8 flag, with the MS-DOS host and with neither,
  // since flag and host both go into decoding a name. After them come backslashes as separators,
  // an empty name, a duplicate, bytes that are not valid UTF-8 despite the flag, and a folder that
  // has data.
  add("names-of-every-kind",
      {{.Name = "\xD0\xA2\xD0\xB5\xD0\xBA\xD1\x81\xD1\x82/a.dds", .Flags = ZipFlagUtf8},
       {.Name = "\x92\xa5\xaa\xe1\xe2\xe3\xe0\xeb/a.dds", .Host = ZipHostMsDos},
       {.Name = "\xd2\xe5\xea\xf1\xf2/cp1251.dds"},
       {.Name = "GameMechanics\\Unit\\x.xdb"},
       {.Name = ""},
       {.Name = "dup.txt"},
       {.Name = "dup.txt"},
       {.Name = "\xff\xfe\x80/bad-utf8", .Flags = ZipFlagUtf8},
       {.Name = "Folder/", .Data = "data in a folder"}});
  // The explicit length 9 keeps the zero bytes: without it the string would end at the first one,
  // after 3 bytes. It agrees with the field's own header, 4 bytes of id and size, the size being
  // 5, so 4 + 5 = 9.
  add("zip64-extra", {{.Name = "GameMechanics/a.xdb", .Data = "abc", .Zip64Extra = true},
                      {.Name = "Textures/b.dds",
                       .Extra = std::string("\x55\x54\x05\x00\x01\x00\x00\x00\x00", 9)}});
  add("zip64-end-record", TypicalEntries(), {.Zip64EndRecord = true});
  add("zip64-end-record-values", TypicalEntries(),
      {.Zip64EndRecord = true, .Zip64Placeholders = false});
  add("prepended-stub", TypicalEntries(), {.Prepended = "MZ" + std::string(200, '\x90')});
  // Larger than the first read of an archive's end, so the stated offsets lie before it.
  const std::string largeStub = "MZ" + std::string(9000, '\x90');
  add("prepended-beyond-first-read", TypicalEntries(), {.Prepended = largeStub});
  // The shift is the stub's own length, 2 + 9000 = 9002 bytes, so this is the counterpart of the
  // seed above, with offsets that take the stub into account.
  add("prepended-beyond-first-read-adjusted", TypicalEntries(),
      {.Prepended = largeStub, .DirectoryOffsetShift = std::int64_t(largeStub.size())});
  // A ZIP comment follows the 22-byte end record, so that record starts 9022 bytes before the end
  // of the file. The comment's length must fit a 16-bit field, which 9000 does.
  add("prepended-and-comment-beyond-first-read", TypicalEntries(),
      {.Prepended = largeStub, .Comment = std::string(9000, 'c')});
  add("prepended-beyond-first-read-zip64", TypicalEntries(),
      {.Zip64EndRecord = true, .Prepended = largeStub});
  add("prepended-zip64", TypicalEntries(),
      {.Zip64EndRecord = true, .Prepended = std::string(64, '\x00')});
  // The comment starts with the end record's signature, so a search backwards from the end of the
  // file meets it before the real record. Its 39 bytes even leave room for a whole 22-byte record.
  add("comment", TypicalEntries(), {.Comment = "PK\x05\x06 a comment that looks like a record"});
  add("truncated-directory", TypicalEntries(), {.TruncateDirectoryBy = 7});
  add("bad-record-signature", TypicalEntries(), {.BadRecordSignature = true});
  // With five entries written, this seed is one over the true count and the next one under it.
  add("count-too-high", TypicalEntries(), {.CountAdjustment = 1});
  add("count-too-low", TypicalEntries(), {.CountAdjustment = -1});
  add("disk-count-differs", TypicalEntries(), {.DiskCountAdjustment = 1});
  add("offset-past-end", TypicalEntries(), {.DirectoryOffsetShift = 1 << 20});
  add("offset-shifted", TypicalEntries(), {.DirectoryOffsetShift = 3});
  add("size-too-small", TypicalEntries(), {.DirectorySizeShift = -1});
  // A size near 2^40 does not fit the 32-bit field of the plain end record, hence the ZIP64 one.
  // The LL suffix is needed, as shifting a 32-bit int by 40 is undefined.
  add("size-huge", TypicalEntries(), {.Zip64EndRecord = true, .DirectorySizeShift = 1LL << 40});
  add("spanned", TypicalEntries(), {.DiskNumber = 1});
  // These two bypass MakeZip, as they hold no ZIP structure at all.
  seeds.emplace_back("zero-length", "");
  seeds.emplace_back("not-an-archive", "Notes left by a player.\n");
  return seeds;
}

void WriteZipSeeds(const fs::path& root) {
  const TCorpus corpus(root, "zip-directory");
  for (const auto& [name, bytes] : ZipSeeds()) {
    corpus.Add(name, bytes);
  }
}

// Each seed is the default executable of MakePe with one aspect changed, so a seed's name tells
// what sets it apart.
void WritePeSeeds(const fs::path& root) {
  const TCorpus corpus(root, "file-version");
  const auto add = [&](const std::string& name, const TPeOptions& options) {
    corpus.Add(name, MakePe(options));
  };
  add("pe32", {});
  add("pe32-plus", {.Pe32Plus = true});
  // Ids and languages stand in descending order, 2 before 1 and 0x0419 before 0x0409, and the
  // versions differ, so the answer shows which entry a reader took.
  add("several-entries-and-languages",
      {.Versions = {{.Id = 2, .Languages = {{.FileVersion = {2, 0, 0, 0}}}},
                    {.Id = 1,
                     .Languages = {{.Language = 0x0419, .FileVersion = {1, 3, 0, 2}},
                                   {.Language = 0x0409}}}}});
  add("named-entry", {.Versions = {{.Name = "VERSION"}}});
  add("named-type", {.VersionTypeName = "VERSION"});
  add("other-type", {.VersionType = 3});
  add("value-length-50", {.Versions = {{.Languages = {{.ValueLength = 50}}}}});
  add("long-key", {.Versions = {{.Languages = {{.Key = std::string(300, 'K')}}}}});
  add("no-resource-section", {.ResourceSection = false});
  // In a PE file the resource directory has index 2 in the table of data directories, so a table
  // of two entries (0 and 1) ends just before it.
  add("two-data-directories", {.DataDirectoryCount = 2});
  // Numbers the seeds by the position of the link in the list: 1 for plRoot, 2 for plItself, 3 for
  // plOutsideFile. Reordering the list changes what a name such as "type-link-2" stands for. Each
  // link is tried at the type, name and language level, nine seeds in all.
  int index = 0;
  for (const TPeLink link : {TPeLink::plRoot, TPeLink::plItself, TPeLink::plOutsideFile}) {
    const std::string suffix = std::to_string(++index);
    add("type-link-" + suffix, {.TypeLink = link});
    add("name-link-" + suffix, {.Versions = {{.Link = link}}});
    add("language-link-" + suffix, {.Versions = {{.Languages = {{.Link = link}}}}});
  }
  add("block-as-name-data", {.Versions = {{.AsData = true}}});
  add("data-rva-shifted", {.Versions = {{.Languages = {{.DataRvaShift = 0x10000}}}}});
  add("data-size-shifted", {.Versions = {{.Languages = {{.DataSizeShift = 0x7fffffff}}}}});
  add("block-length-shifted", {.Versions = {{.Languages = {{.LengthShift = -40}}}}});
  add("raw-size-shifted", {.ResourceRawSizeShift = 0x100000});
  // Starts again for the cuts, "cut-1" to "cut-6"; the prefix keeps them apart from the link
  // seeds.
  index = 0;
  for (const TPeCut cut :
       {TPeCut::pcDosHeader, TPeCut::pcPeHeader, TPeCut::pcOptionalHeader, TPeCut::pcSectionTable,
        TPeCut::pcResourceTree, TPeCut::pcVersionBlock}) {
    add("cut-" + std::to_string(++index), {.Cut = cut});
  }
}

// Escaped twice: four backslashes here are two in the file, which stand for one in the key or
// value. Thus the six before "x418" leave an escaped backslash followed by the escape \x418. The
// first three keys are ones the fuzzer searches for; the last holds a run of escapes, known and
// unknown. Adjacent literals join, so the key split after "App " is still one line in the file.
constexpr std::string_view MachineRegistry =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to \\\\Machine\n"
    "\n"
    "#arch=win64\n"
    "\n"
    "[Software\\\\Classes\\\\vxc_auto_file\\\\shell\\\\open\\\\command] 1700000000\n"
    "#time=1da0b0c0d0e0f00\n"
    "@=\"\\\"C:\\\\Games\\\\Torvane\\\\bin\\\\VX_Game.exe\\\" \\\"%1\\\"\"\n"
    "\n"
    "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\VX_Game.exe] 1700000000\n"
    "#time=1da0b0c0d0e0f00\n"
    "@=\"C:\\\\Games\\\\Torvane\\\\bin\\\\VX_Game.exe\"\n"
    "\"Path\"=\"C:\\\\Games\\\\Torvane\\\\BIN\"\n"
    "\n"
    "[Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App "
    "Paths\\\\VX_Game.exe] "
    "1700000000\n"
    "#time=1da0b0c0d0e0f00\n"
    "\"Path\"=str:\"c:\\\\games\\\\\\x418\\x433\\x440\\x430\\\\bin\"\n"
    "\"Other\"=str(2):\"%ProgramFiles%\\\\Torvane\"\n"
    "\"Empty\"=hex(1):00,00\n"
    "\"Long\"=hex:01,02,03,\\\n"
    "  04,05\n"
    "\"Count\"=dword:00000001\n"
    "\n"
    "[Software\\\\Wow6432Node\\\\Classes] 1700000000\n"
    "#time=1da0b0c0d0e0f00\n"
    "#link\n"
    "@=\"\\a\\b\\t\\n\\v\\f\\r\\e\\0\\101\\x41\\xd83d\\xde00\\q\\[\\]\"\n";

// Differs from the machine's text on purpose: lines end in CR LF, the command key is in other
// letter case, and some keys have no time after the bracket. The paths hold "." and "..", the last
// one climbing above the drive's root, and drive D: has no link in the fuzzer's prefix. Keys "a\b"
// and "A" are among the short ones it searches for.
constexpr std::string_view UserRegistry =
    "WINE REGISTRY Version 2\r\n"
    ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\r\n"
    "\r\n"
    "#arch=win64\r\n"
    "\r\n"
    "[Software\\\\Classes\\\\VXC_AUTO_FILE\\\\Shell\\\\Open\\\\Command]\r\n"
    "#class=\"x\"\r\n"
    "@=\"C:\\\\Users\\\\..\\\\Games\\\\.\\\\Torvane\\\\Bin\\\\VX_Game.exe %1\"\r\n"
    "\r\n"
    "[a\\\\b] 1\r\n"
    "\"a\"=\"D:\\\\nowhere\\\\\"\r\n"
    "[A]\r\n"
    "@=\"C:\\\\..\\\\..\\\\\"\r\n";

void WriteWineSeeds(const fs::path& root) {
  const TCorpus corpus(root, "wine-registry");
  corpus.Add("machine", MachineRegistry);
  corpus.Add("machine-and-user",
             std::string(MachineRegistry) + std::string(UserFileMark) + std::string(UserRegistry));
  // The mark is at offset 0, so the fuzzer takes an empty system.reg and everything after the mark
  // as user.reg.
  corpus.Add("user-only", std::string(UserFileMark) + std::string(UserRegistry));
  corpus.Add("not-a-registry", "WINE REGISTRY Version 1\n[A]\n@=\"C:\\\\\"\n");
}

// Launchers' files in the forms their writers give them: Steam's two layouts of its library
// list, and Lutris game files as PyYAML's dumper writes them (escapes, folded lines, each
// style of scalar), with a few forms only a person or another loader would write.
void WriteLauncherSeeds(const fs::path& root) {
  const TCorpus corpus(root, "launcher-files");
  corpus.Add("steam-libraries",
             "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"/home/p/.local/share/Steam\"\n"
             "\t\t\"label\"\t\t\"\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"228980\"\t\t\"1234\"\n\t\t}\n"
             "\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"/mnt/a \\\"b\\\" \\\\c\"\n\t}\n}\n");
  // Here a numbered key holds the path itself instead of a block, among keys that are not
  // libraries, with a comment and a trailing condition in brackets.
  corpus.Add("steam-libraries-old",
             "// comment\n\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t\"1700000000\"\n"
             "\t\"1\"\t\t\"/mnt/old\" [$LINUX]\n}\n");
  corpus.Add("lutris-plain",
             "game:\n  exe: /home/p/Games/torvane/drive_c/Games/Torvane/bin/VX_Game.exe\n"
             "  prefix: /home/p/Games/torvane\ngame_slug: torvane\nname: Torvane\nrunner: wine\n"
             "system:\n  env:\n    DXVK_HUD: '1'\nwine:\n  dxvk: false\n  version: lutris-7.2\n");
  // A backslash at the end of a line joins it to the next without adding a space, and the next
  // line's indentation is dropped. The escaped space after the second break therefore keeps a
  // blank that would otherwise be lost.
  corpus.Add("lutris-escaped-and-folded",
             "game:\n  prefix: "
             "\"/home/p/\\u0418\\u0433\\u0440\\u044B/\\u041E\\u0447\\u0435\\u043D\\u044C \\\n"
             "    \\u0434\\u043B\\u0438\\u043D\\u043D\\u043E\\u0435\\\n    \\ "
             "\\x7F\\N\\U0001F600\\uDCFF\"\n"
             "name: Torvane\n");
  corpus.Add("lutris-folded-plain",
             "game:\n  prefix: /home/p/Games/a very long folder name with spaces that goes on and\n"
             "    another long folder/prefix\n");
  // In single quotes only the doubled quote is an escape. A single line break folds into a space,
  // while the empty line before "path" gives a line feed.
  corpus.Add(
      "lutris-single-quoted",
      "'game':\n  'prefix': '/a/it''s  two  spaces  and\n    a long long long\n\n    path'\n");
  // The "prefix: /x" under script is text of a block scalar, not a key. The real prefix is the
  // folded one under game, "/home/p/ folded".
  corpus.Add("lutris-flow-and-blocks",
             "---\nsystem: {env: {A: \"1\"}, list: [a, 'b', {c: d}]}\nscript: |-\n  prefix: /x\n"
             "args:\n- &a one\n- *a\ngame: !!map\n  prefix: >-\n    /home/p/\n    folded\n...\n");
}

// Joins the pieces with a mark between each two, the inverse of the fuzzer's cutting. The position
// of a piece decides which file it becomes, so empty pieces must be kept.
std::string Pieces(std::initializer_list<std::string_view> pieces) {
  std::string joined;
  // A test for an empty result would not do in place of this flag: with "" as the first piece, the
  // mark after it would be left out and every later piece would move one place forward.
  bool first = true;
  for (const std::string_view piece : pieces) {
    if (!first) {
      joined += PieceMark;
    }
    joined += piece;
    first = false;
  }
  return joined;
}

void WriteCheckRunSeeds(const fs::path& root) {
  const TCorpus corpus(root, "check-run");
  const std::string stock = MakeZip(TypicalEntries());
  const std::string texts = MakeZip({"Text/Game/intro.txt", "Campaigns/A1/c.xdb", "test/x"});
  // The folder is in lower case where the stock archive has "GameMechanics", so the two match only
  // when letter case is ignored.
  const std::string touching = MakeZip({"readme.txt", "gamemechanics/Unit/x.xdb"});
  const std::string lastTouching = MakeZip({"MyMod/a", "MyMod/b", "Maps/c", "TEXTURES\\d.dds"});
  const std::string mapsOnly = MakeZip({"Maps/Island/map.xdb", "Maps/Island/"});
  const std::string msDos =
      MakeZip({{.Name = "\x92\xa5\xaa\xe1\xe2\xe3\xe0\xeb/a.dds", .Host = ZipHostMsDos}},
              {.Zip64EndRecord = true, .Prepended = "MZ"});
  // One name per line, a '/' at the end making a folder: blanks around a name, an empty file with
  // an archive's extension, and bytes that are not UTF-8.
  const std::string names =
      "readme.txt\nGameMechanics/\n  Textures \t/\nMaps/\n"
      "\xd0\x98\xd0\xb3\xd1\x80\xd0\xb0.PAK\nbroken.vxm\n\xff\xfe.vxu\n";
  // All eight pieces: seven archives in the order of the fuzzer's ArchivePlaces, then the names.
  corpus.Add("typical", Pieces({stock, texts, touching, lastTouching, mapsOnly, mapsOnly,
                                MakeZip({"Campaigns/Saga/c.xdb"}), names}));
  // Four pieces only, so the fuzzer creates neither the later archives nor any named files.
  corpus.Add("zip64-and-code-pages",
             Pieces({MakeZip(TypicalEntries(), {.Zip64EndRecord = true}), msDos, msDos, msDos}));
  corpus.Add("broken-stock", Pieces({MakeZip(TypicalEntries(), {.BadRecordSignature = true}), texts,
                                     "not an archive", touching}));
  corpus.Add("stock-only", Pieces({stock}));
  const std::string largeStub = "MZ" + std::string(9000, '\x90');
  const std::string extractor = MakeZip(TypicalEntries(), {.Prepended = largeStub});
  corpus.Add("self-extractors", Pieces({extractor, texts, extractor, extractor,
                                        MakeZip(Named({"Maps/a"}), {.Prepended = largeStub})}));
  // The seven empty pieces become archives of zero length, not absent ones, and put the names in
  // eighth place, where the fuzzer looks for them.
  corpus.Add("names-only", Pieces({"", "", "", "", "", "", "", names}));
}

}  // namespace

// Returns 2 for a wrong command line, 1 when a seed could not be made or written, and 0 on
// success.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: make-fuzz-seeds FOLDER\n");
    return 2;
  }
  try {
    const fs::path root = argv[1];
    WriteZipSeeds(root);
    WritePeSeeds(root);
    WriteWineSeeds(root);
    WriteLauncherSeeds(root);
    WriteCheckRunSeeds(root);
    // Must stay last: an exception in any writer above skips it. It lies in the root, outside the
    // subfolders that are emptied.
    WriteBytes((root / "seeds.stamp").string(), "");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make-fuzz-seeds: %s\n", error.what());
    return 1;
  }
  return 0;
}
