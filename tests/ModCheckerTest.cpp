// The check on small installations built in temporary folders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/UModChecker.h"
#include "platform/UFileSystem.h"
#include "support/UExpectedReport.h"
#include "support/UMemoryFileSystem.h"
#include "support/URecordingChecker.h"
#include "support/UTempFolder.h"
#include "support/UZipWriter.h"

namespace tarnwick::test {
namespace {

constexpr char Sep = PathDelimiter;

TEST(ReferenceSet, MissingDataFolderGivesSixScanningLinesAndNoKeys) {
  TTempFolder game;
  TRecordingChecker recorder;
  recorder.Checker.BuildReferenceSet(game.PathOf("data"));
  const std::string data = game.PathOf("data") + Sep;
  EXPECT_EQ(recorder.Lines, (std::vector<std::string>{
                                " . сканирование " + data + "a2p1-data.pak",
                                " . сканирование " + data + "a2p1-texts.pak",
                                " . сканирование " + data + "data.pak",
                                " . сканирование " + data + "sound.pak",
                                " . сканирование " + data + "soundsfx.pak",
                                " . сканирование " + data + "texts.pak",
                                "",
                            }));
  EXPECT_FALSE(recorder.Checker.IsReferenceName("data"));
  EXPECT_FALSE(recorder.Checker.IsReferenceName(""));
}

TEST(ReferenceSet, LearnsTopLevelNamesOfAllStockArchives) {
  TTempFolder game;
  game.MakeFolder("data");
  WriteZip(game, "data/data.pak",
           {"GameMechanics/Unit/x.xdb", "Maps/m1/map.xdb", "readme.txt", "Textures/", "Test/t.xdb",
            "Campaigns/c1/c.xdb", "UI\\Menu/a.xdb"});
  WriteZip(game, "data/texts.pak", {"Text/Russian/a.txt"});
  game.WriteFile("data/sound.pak", "not an archive");
  WriteZip(game, "data/a2p1-data.pak", {"MapObjects/Tree/t.xdb"});
  game.MakeFolder("data/soundsfx.pak");  // a folder is no archive
  TModChecker checker;
  checker.BuildReferenceSet(game.PathOf("data") + Sep);  // a trailing separator is kept once

  struct TCase {
    const char* FEntryPath;
    bool FIsReference;
  } cases[] = {
      {"GameMechanics", true},
      {"gamemechanics\\Unit\\x.xdb", true},
      {"GAMEMECHANICS", true},
      {"readme.txt", true},   // a file at the root of a stock archive is a key too
      {"Text\\a.txt", true},  // from the second archive
      {"MapObjects", true},   // from an archive read after a broken one
      {"Maps\\m1", false},    // excluded after the build
      {"test", false},        // excluded
      {"Campaigns", false},   // excluded
      {"Textures", false},    // only a folder entry
      // The reference build cuts at `/` only: "UI\Menu/a.xdb" gives the key "ui\menu", never
      // "ui", and a name looked up is cut at its first `\`, so that key cannot match.
      {"UI", false},
      {"UI\\Menu", false},
      {"Sounds", false},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(checker.IsReferenceName(c.FEntryPath), c.FIsReference) << c.FEntryPath;
  }
}

TEST(ReferenceSet, EmptyTopLevelNameIsLearnedOnlyAfterAnotherKey) {
  // "/x" has the empty top-level name; it is offered to the set only when it differs from
  // the key before it, and the previous key starts empty and spans the archives.
  {
    TTempFolder game;
    WriteZip(game, "data/a2p1-data.pak", {"/x"});
    TModChecker checker;
    checker.BuildReferenceSet(game.PathOf("data"));
    EXPECT_FALSE(checker.IsReferenceName(""));
  }
  {
    TTempFolder game;
    WriteZip(game, "data/a2p1-data.pak", {"GameMechanics/a"});
    WriteZip(game, "data/data.pak", {"/x"});
    TModChecker checker;
    checker.BuildReferenceSet(game.PathOf("data"));
    EXPECT_TRUE(checker.IsReferenceName(""));
    EXPECT_TRUE(checker.IsReferenceName("\\readme.txt"));
  }
}

TEST(ReferenceSet, NameAfterOneItBeginsWithIsLearned) {
  TTempFolder game;
  WriteZip(game, "data/data.pak", {"Game/a", "GameMechanics/b", "Text", "Texts/c"});
  TModChecker checker;
  checker.BuildReferenceSet(game.PathOf("data"));
  for (const char* name : {"Game", "GameMechanics", "Text", "Texts"}) {
    EXPECT_TRUE(checker.IsReferenceName(name)) << name;
  }
}

TEST(ReferenceSet, EntryNamesAreDecodedBeforeComparison) {
  TTempFolder game;
  // "Звуки/a" stored by an MS-DOS host in code page 866.
  const std::string cp866Sounds = "\x87\xa2\xe3\xaa\xa8/a";
  // "Тексты/b" stored as Windows-1251 by a non-DOS host without the UTF-8 flag.
  const std::string cp1251Texts = "\xd2\xe5\xea\xf1\xf2\xfb/b";
  game.WriteFile("data/data.pak", MakeZip({{.Name = cp866Sounds, .Host = ZipHostMsDos},
                                           {.Name = cp1251Texts, .Host = ZipHostUnix},
                                           {.Name = "Эффекты/c", .Flags = ZipFlagUtf8}}));
  TModChecker checker;
  checker.BuildReferenceSet(game.PathOf("data"));
  EXPECT_TRUE(checker.IsReferenceName("ЗВУКИ\\x"));
  EXPECT_TRUE(checker.IsReferenceName("тексты"));
  EXPECT_TRUE(checker.IsReferenceName("эффекты"));
}

// Entries are passed over while their stored bytes begin with the top-level name of the entry
// before; the same bytes stored another way are another name, and are looked at again.
TEST(ReferenceSet, TheSameBytesStoredAnotherWayAreAnotherName) {
  TTempFolder game;
  const std::string cp1251Pr = "\xcf\xf0";  // "Пр" in Windows-1251, "╧Ё" in 866
  const std::string zhe = "\xd0\x96";       // "Ж" in UTF-8, "Р–" in Windows-1251
  game.WriteFile("data/data.pak",
                 MakeZip({{.Name = cp1251Pr + "/a", .Flags = ZipFlagUtf8},  // bytes as stored
                          {.Name = cp1251Pr + "/b", .Host = ZipHostUnix},   // "Пр"
                          {.Name = "Р–/c", .Flags = ZipFlagUtf8}}));
  TModChecker checker;
  checker.BuildReferenceSet(game.PathOf("data"));
  EXPECT_TRUE(checker.IsReferenceName("пр"));
  EXPECT_TRUE(checker.IsReferenceName(cp1251Pr));
  struct TCase {
    const char* FWhat;
    std::vector<TZipWriterEntry> FEntries;
    bool FTouches;
  };
  const TCase cases[] = {
      {"valid UTF-8, then the same bytes in a name that is not",
       {{.Name = zhe + "/a"}, {.Name = zhe + "/\xff"}},
       true},
      {"valid UTF-8 only", {{.Name = zhe + "/a"}, {.Name = zhe + "/b"}}, false},
      {"code page 866, then the same bytes under the flag",
       {{.Name = cp1251Pr + "/a", .Host = ZipHostMsDos},
        {.Name = cp1251Pr + "/b", .Flags = ZipFlagUtf8}},
       true},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.FWhat);
    const std::string path = game.WriteFile("UserMODs/addon.pak", MakeZip(test.FEntries));
    EXPECT_EQ(checker.ArchiveTouchesReference(path), test.FTouches);
  }
}

// A game folder with one stock archive holding the key "gamemechanics".
class Inspection : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteZip(Game, "data/data.pak", {"GameMechanics/Unit/x.xdb", "Maps/m/map.xdb"});
    Checker.BuildReferenceSet(Game.PathOf("data"));
  }
  bool Touches(const std::string& bytes) {
    const std::string path = Game.WriteFile("UserMODs/addon.pak", bytes);
    return Checker.ArchiveTouchesReference(path);
  }
  TTempFolder Game;
  TModChecker Checker;
};

TEST_F(Inspection, JudgesAddOnsByTheTopLevelNamesOfTheirEntries) {
  struct TCase {
    const char* FWhat;
    std::string FBytes;
    bool FTouches;
  } cases[] = {
      {"lower case", MakeZip({"gamemechanics/x.xdb"}), true},
      {"upper case", MakeZip({"GAMEMECHANICS/x.xdb"}), true},
      {"backslash separators", MakeZip({"GameMechanics\\x.xdb"}), true},
      {"only in the last entry", MakeZip({"Maps/a", "Maps/b", "readme.txt", "GameMechanics/z"}),
       true},
      // Entries after a name that the next one begins with.
      {"after a shorter name", MakeZip({"Game/a", "GameMechanics/z"}), true},
      {"after a shorter name, backslashes", MakeZip({"Game\\a", "GameMechanics\\z"}), true},
      {"after a file named as its start", MakeZip({"Game", "GameMechanics/z"}), true},
      {"maps and campaigns only", MakeZip({"Maps/a/map.xdb", "Campaigns/c/c.xdb"}), false},
      {"folder entry only", MakeZip({"GameMechanics/"}), false},
      {"no entries", MakeZip({}), false},
      {"zero-length file", "", false},
      {"not a ZIP archive", "PK\x03\x04 but nothing else", false},
      {"broken directory with a matching name",
       MakeZip({{.Name = "GameMechanics/x"}, {.Name = "b"}}, {.BadRecordSignature = true}), false},
      {"empty name", MakeZip({""}), false},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(Touches(c.FBytes), c.FTouches) << c.FWhat;
  }
}

TEST_F(Inspection, MissingArchiveDoesNotTouch) {
  EXPECT_FALSE(Checker.ArchiveTouchesReference(Game.PathOf("UserMODs/none.pak")));
}

TEST(StockArchive, RecognisedByItsPathTailIgnoringCase) {
  TModChecker checker;
  const auto stock = [&](std::string_view folder, std::string_view relative) {
    return checker.IsStockArchive(InFolder(folder, relative));
  };
  EXPECT_TRUE(stock("/games/t", "data/data.pak"));
  EXPECT_TRUE(stock("/games/t", "DATA/A2P1-Texts.PAK"));
  EXPECT_TRUE(stock(".", "data/sound.pak"));
  EXPECT_FALSE(checker.IsStockArchive("data/sound.pak"));  // no separator before "data"
  EXPECT_FALSE(stock("/games/t", "UserMODs/data.pak"));
  EXPECT_FALSE(stock("/games/t", "data/mydata.pak"));
  constexpr char OtherSeparator = PathDelimiter == '/' ? '\\' : '/';
  EXPECT_FALSE(checker.IsStockArchive(InFolder("/games/t", "data") + OtherSeparator + "data.pak"));
  EXPECT_FALSE(checker.IsStockArchive("data.pak"));
}

// A small installation: stock archives, a modifying add-on, a maps-only add-on, loose items.
class Scan : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteZip(Game, "data/data.pak", {"GameMechanics/Unit/x.xdb", "Maps/m/map.xdb"});
    WriteZip(Game, "data/texts.pak", {"Text/a.txt"});
    Game.WriteFile("data/readme.txt", "hello");
    WriteZip(Game, "data/extra.pak", {"Text/b.txt"});
    Game.MakeFolder("data/GameMechanics");
    WriteZip(Game, "UserMODs/MOD.PAK", {"gamemechanics/y.xdb"});
    WriteZip(Game, "UserMODs/data.pak", {"Text/c.txt"});
    WriteZip(Game, "UserMODs/maps.vxu", {"Maps/n/map.xdb"});
    Game.MakeFolder("UserMODs/Maps");
    WriteZip(Game, "UserMODs/Pack/inner.pak", {"GameMechanics/z.xdb"});
    Checker.Checker.BuildReferenceSet(Game.PathOf("data"));
    Checker.Lines.clear();
  }
  TTempFolder Game;
  TRecordingChecker Checker;
};

TEST_F(Scan, DataFolderKeepsStockArchivesSilentAndListsFilesBeforeFolders) {
  Checker.Checker.ScanFolder(Game.PathOf("data"));
  const std::string data = Game.PathOf("data") + Sep;
  EXPECT_EQ(Checker.Lines, (std::vector<std::string>{
                               "[!!!]  " + data + "extra.pak",
                               "[???]  " + data + "readme.txt",
                               "[!!!]  " + data + "GameMechanics" + Sep,
                           }));
  EXPECT_EQ(Checker.Checker.FoundItems(),
            (TStringList{data + "extra.pak", data + "GameMechanics" + Sep}));
}

TEST_F(Scan, AddOnFolderJudgesArchivesByEntriesAndFoldersByName) {
  Game.MakeFolder("UserMODs/ GameMechanics ");
  Game.WriteFile("UserMODs/Maps.VXM", "not a zip");
  Checker.Checker.ScanFolder(Game.PathOf("UserMODs"));
  const std::string mods = Game.PathOf("UserMODs") + Sep;
  EXPECT_EQ(Checker.Lines, (std::vector<std::string>{
                               "[!!!]  " + mods + "data.pak",  // judged like any add-on
                               "[???]  " + mods + "Maps.VXM", "[???]  " + mods + "maps.vxu",
                               "[!!!]  " + mods + "MOD.PAK",
                               "[!!!]  " + mods + "GameMechanics" + Sep,  // trimmed
                               "[???]  " + mods + "Maps" + Sep,
                               "[???]  " + mods + "Pack" + Sep,  // not entered
                           }));
  EXPECT_EQ(Checker.Checker.FoundItems(),
            (TStringList{mods + "data.pak", mods + "MOD.PAK", mods + "GameMechanics" + Sep}));
}

TEST_F(Scan, MissingFolderGivesNoLines) {
  Checker.Checker.ScanFolder(Game.PathOf("UserCampaigns"));
  EXPECT_TRUE(Checker.Lines.empty());
}

TEST(CaseOnDisk, FormedPathsFindNamesWhateverTheirCase) {
  TTempFolder game;
  WriteZip(game, "DATA/Data.PAK", {"GameMechanics/x"});
  WriteZip(game, "usermods/Mod.pak", {"gamemechanics/y"});
  TRecordingChecker recorder;
  recorder.Checker.BuildReferenceSet(game.PathOf("data"));
  EXPECT_TRUE(recorder.Checker.IsReferenceName("GameMechanics"));
  recorder.Lines.clear();
  recorder.Checker.ScanFolder(game.PathOf("UserMODs"));
  // The report shows the path as formed, with the listed name as it is on disk.
  EXPECT_EQ(recorder.Lines,
            (std::vector<std::string>{"[!!!]  " + game.PathOf("UserMODs") + Sep + "Mod.pak"}));
}

TEST(LogSink, ErrorsRaisedByTheSinkReachTheOwner) {
  TTempFolder game;
  game.WriteFile("UserMODs/readme.txt");
  TModChecker checker;
  TReportLines failing([](std::string_view) { throw std::runtime_error("sink failed"); }, false);
  checker.SetEvents(&failing, false);
  EXPECT_THROW(checker.BuildReferenceSet(game.PathOf("data")), std::runtime_error);
  EXPECT_THROW(checker.ScanFolder(game.PathOf("UserMODs")), std::runtime_error);
  TModChecker silent;  // no sink: nothing is logged, nothing fails
  EXPECT_NO_THROW(silent.ScanFolder(game.PathOf("UserMODs")));
}

// Scanned on its own (no read-ahead), a folder whose listing breaks off yields the names it
// gave, and the check notes the folder once, however often it meets it.
TEST(ModChecker, AFolderListedInPartIsJudgedAsFarAsItGoesAndNoted) {
  TMemoryFileSystem files("/game");
  files.AddFile("data/data.pak", MakeZip({"GameMechanics/a"}));
  files.AddFile("UserMODs/A.pak", MakeZip({"GameMechanics/b"}));
  files.AddFile("UserMODs/B.pak", MakeZip({"GameMechanics/c"}));
  ASSERT_TRUE(files.FailListing("UserMODs", 1));
  TRecordingChecker recorder(files);
  recorder.Checker.BuildReferenceSet(InFolder("/game", "data"));
  recorder.Lines.clear();
  recorder.Checker.ScanFolder(InFolder("/game", "UserMODs"));
  recorder.Checker.ScanFolder(InFolder("/game", "UserMODs"));
  const std::string line = "[!!!]  " + InFolder("/game", "UserMODs/A.pak");
  EXPECT_EQ(recorder.Lines, (std::vector<std::string>{line, line}));
  EXPECT_EQ(recorder.Checker.Problems(),
            (std::vector<TCheckProblem>{{TProblemKind::pkFolder, InFolder("/game", "UserMODs/"),
                                         "the listing of the folder broke off: Input/output "
                                         "error"}}));
}

}  // namespace
}  // namespace tarnwick::test
