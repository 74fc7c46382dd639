/*
 * Builds home folders as Wine and the game launchers lay them out, and checks which prefixes are
 * found there, in what order, and which one gives the installation. FindWinePrefixes turns a home
 * folder and a WINEPREFIX value into a list of places: one with Open has a registry to ask, one
 * without carries in Missing the reason it was passed over. That list goes to FindInstallation or
 * SearchInstallation, while WhyNoInstallation explains a single place; reasons are compared as
 * English text. Files have to be laid out before the search that should see them.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/UTorvaneLocate.h"
#include "platform/UWinePrefix.h"
#include "platform/UWinePrefixSearch.h"
#include "support/UPlaceReasonText.h"
#include "support/UTempFolder.h"
#include "support/UWineFixture.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::TTempFolder;

// A player's home folder with every launcher's layout, one prefix in each.
class WineHome : public ::testing::Test {
 protected:
  // A prefix at `relative` in the home folder recording the game at C:\Games\<name> (and
  // that folder present, unless `install` is false); empty `name`: an empty registry.
  std::string Prefix(std::string_view relative, std::string_view name = {},
                     bool install = true) const {
    const std::string folder = FHome.PathOf(relative);
    std::string body;
    // Without a name the body stays empty, so the prefix has a registry that records no game. That
    // differs from a record whose folder is absent, which is what `install` false gives.
    if (!name.empty()) {
      body = test::WineFileTypeRecord("C:\\Games\\" + std::string(name));
    }
    const std::string driveC = test::MakeWinePrefix(folder, body);
    if (!name.empty() && install) {
      fs::create_directories(driveC + "/Games/" + std::string(name) + "/bin");
    }
    return folder;
  }

  // (source, path) of every place that holds a registry, in order.
  std::vector<std::pair<std::string, std::string>> Prefixes(std::string_view winePrefix = {}) {
    std::vector<std::pair<std::string, std::string>> found;
    for (const TRegistryPlace& place : FindWinePrefixes(FHome.Path(), winePrefix)) {
      // Places without Open are notes on what was passed over; leaving them out lets a test
      // compare the prefixes alone.
      if (place.Open) {
        found.emplace_back(place.Source, place.Path);
      }
    }
    return found;
  }

  // The fixture is constructed anew for each test, so each one starts with an empty home folder.
  TTempFolder FHome;
};

// The order expected is Wine, Steam, Lutris, Bottles, Heroic, with the Flatpak folder of a
// launcher after its ordinary one. A prefix that can be reached in several ways is listed once,
// under the first way that meets it.
TEST_F(WineHome, FindsEveryLaunchersPrefixesInOrder) {
  TTempFolder elsewhere;  // a second Steam library and a Lutris prefix outside the home
  const std::string wine = Prefix(".wine");
  Prefix(".local/share/Steam/steamapps/compatdata/2000/pfx");
  // Met first through the link most installations have; listed once.
  const std::string steam = FHome.PathOf(".steam/steam/steamapps/compatdata/2000/pfx");
  fs::create_directories(FHome.PathOf(".local/share/Steam/steamapps/compatdata/17/"));  // no pfx
  fs::create_directories(FHome.PathOf(".steam"));
  // The link makes prefix 2000 reachable by two paths, and the result must spell it through
  // .steam/steam. The folder .steam has to exist before the link can be made in it.
  fs::create_directory_symlink(FHome.PathOf(".local/share/Steam"), FHome.PathOf(".steam/steam"));
  // Library "0" is the Steam folder itself, a third way to prefix 2000 that must not list it
  // again; library "1" leads outside the home folder.
  FHome.WriteFile(".local/share/Steam/steamapps/libraryfolders.vdf",
                  "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" +
                      FHome.PathOf(".local/share/Steam") +
                      "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" +
                      elsewhere.PathOf("SteamLibrary") + "\"\n\t}\n}\n");
  test::MakeWinePrefix(elsewhere.PathOf("SteamLibrary/steamapps/compatdata/3000/pfx"));
  const std::string flatpakSteam =
      Prefix(".var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/compatdata/1/pfx");
  test::MakeWinePrefix(elsewhere.PathOf("lutris prefix"));
  // The prefix has a space in its name and stands unquoted, so the value runs to the end of the
  // line.
  FHome.WriteFile(".config/lutris/games/torvane-1700000000.yml",
                  "game:\n  exe: x.exe\n  prefix: " + elsewhere.PathOf("lutris prefix") +
                      "\nname: Torvane\nrunner: wine\n");
  // The ~ must become the home folder handed to FindWinePrefixes, which here is the temporary one
  // and not that of the user running the test.
  FHome.WriteFile(".local/share/lutris/games/other.yml", "game:\n  prefix: ~/Games/other\n");
  const std::string other = Prefix("Games/other");  // named by the game file and in ~/Games
  const std::string bottle = Prefix(".local/share/bottles/bottles/Torvane");
  const std::string flatpakBottle =
      Prefix(".var/app/com.usebottles.bottles/data/bottles/bottles/B");
  const std::string heroic = Prefix("Games/Heroic/Prefixes/default/Torvane");

  EXPECT_EQ(Prefixes(),
            (std::vector<std::pair<std::string, std::string>>{
                {"Wine", wine},
                {"Steam", steam},
                {"Steam", elsewhere.PathOf("SteamLibrary/steamapps/compatdata/3000/pfx")},
                {"Steam", flatpakSteam},
                {"Lutris", elsewhere.PathOf("lutris prefix")},
                {"Lutris", other},
                {"Bottles", bottle},
                {"Bottles", flatpakBottle},
                {"Heroic", heroic},
            }));
  // WINEPREFIX, when set, is the only place.
  EXPECT_EQ(Prefixes(bottle),
            (std::vector<std::pair<std::string, std::string>>{{"WINEPREFIX", bottle}}));
}

// A recorded game counts only if its folder exists, so the search must get past a stale record in
// .wine and damaged files in a bottle.
TEST_F(WineHome, TheFirstPrefixGivingAnExistingFolderWins) {
  Prefix(".wine", "Missing", /*install=*/false);
  Prefix(".local/share/bottles/bottles/Garbage");
  // Replaces the good registry files: system.reg breaks off inside a quoted value right after a
  // backslash, and user.reg is 65536 zero bytes. Neither may stop the search from reaching another
  // bottle.
  FHome.WriteFile(".local/share/bottles/bottles/Garbage/system.reg",
                  std::string(test::WineMachineHeader) + "[\\\\\\x\xff\n@=\"\\");
  FHome.WriteFile(".local/share/bottles/bottles/Garbage/user.reg", std::string(1 << 16, '\0'));
  const std::string steam = Prefix(".steam/steam/steamapps/compatdata/2000/pfx", "Steam Game");
  Prefix(".local/share/bottles/bottles/Second", "Bottle Game");

  const std::vector<TRegistryPlace> places = FindWinePrefixes(FHome.Path(), "");
  std::optional<TFoundInstallation> found = FindInstallation(places);
  ASSERT_TRUE(found);
  // Place is an index into the list that was searched, so that list has to be kept for as long as
  // the result is used.
  EXPECT_EQ(places[found->Place].Path, steam);
  EXPECT_TRUE(found->Folder.ends_with("/drive_c/Games/Steam Game")) << found->Folder;
  EXPECT_NE(found->Record.find("vxc_auto_file"), std::string_view::npos);

  // The record stays in the Steam prefix and just its folder goes, so the result has to move on to
  // the Bottles prefix.
  fs::remove_all(steam + "/drive_c/Games");
  found = FindInstallation(FindWinePrefixes(FHome.Path(), ""));
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->Folder.ends_with("/drive_c/Games/Bottle Game")) << found->Folder;

  // The player's own WINEPREFIX is the only one asked, and a relative one is none at all.
  const std::string wine = FHome.PathOf(".wine");
  // The bottle's game still exists at this point, so an empty result shows that a set WINEPREFIX
  // does not fall back to the home folder.
  EXPECT_FALSE(FindInstallation(FindWinePrefixes(FHome.Path(), wine)));
  const std::vector<TRegistryPlace> relative = FindWinePrefixes(FHome.Path(), "prefix");
  ASSERT_EQ(relative.size(), 1u);
  EXPECT_FALSE(relative[0].Open);
}

// Without an installation found, each place says why it gave none.
TEST_F(WineHome, EachPlaceSaysWhyItGaveNoInstallation) {
  // Each prefix made here fails in a different way and is later passed as WINEPREFIX, so that the
  // list holds that one place and the reason belongs to it.
  const std::string recordsMissing = Prefix("missing", "Gone", /*install=*/false);
  const std::string nothing = Prefix("nothing");
  const std::string fifo = Prefix("fifo");
  fs::remove(fifo + "/user.reg");
  // Opening a FIFO to read waits for a writer, so the kind of file has to be checked before it is
  // opened, or this test would hang. The old user.reg is removed first because mkfifo fails on an
  // existing path.
  ASSERT_EQ(mkfifo((fifo + "/user.reg").c_str(), 0600), 0);
  const std::string huge = Prefix("huge");
  fs::resize_file(huge + "/system.reg", std::uint64_t{300} << 20);  // sparse: takes no room
  struct TCase {
    std::string FPrefix;
    std::string FWhy;
  };
  const TCase cases[] = {
      {FHome.PathOf("absent"), "missing"},
      {FHome.PathOf("Games"), "no system.reg"},
      {recordsMissing,
       "records C:\\Games\\Gone (" + recordsMissing + "/drive_c/Games/Gone), which does not exist"},
      {nothing, "nothing recorded"},
      {fifo, "user.reg: not a regular file"},
      {huge, "system.reg: too large to be a registry (300 MiB)"},
  };
  // Games exists but holds no registry, unlike "absent", which is not there at all; the two must
  // give different reasons.
  fs::create_directories(FHome.PathOf("Games"));
  for (const TCase& c : cases) {
    const std::vector<TRegistryPlace> places = FindWinePrefixes(FHome.Path(), c.FPrefix);
    ASSERT_EQ(places.size(), 1u);
    EXPECT_FALSE(FindInstallation(places));
    EXPECT_EQ(test::EnglishWhyNot(WhyNoInstallation(places[0])), c.FWhy) << c.FPrefix;
  }
  // With neither a home folder nor WINEPREFIX there is still one place, so a player gets an
  // explanation instead of an empty list.
  const std::vector<TRegistryPlace> homeless = FindWinePrefixes("", "");
  ASSERT_EQ(homeless.size(), 1u);
  EXPECT_EQ(test::EnglishWhyNot(WhyNoInstallation(homeless[0])),
            "not set, so no Wine prefix was looked for");
}

// What the search passes over is listed with why, so that --locate can tell a player.
TEST_F(WineHome, SaysWhatItPassedOverAndWhy) {
  // ~/.steam/steam: a library list that cannot be parsed; its own library is still asked.
  FHome.WriteFile(".steam/steam/steamapps/libraryfolders.vdf", "\"libraryfolders\" { \"0\" {");
  const std::string ownLibrary = Prefix(".steam/steam/steamapps/compatdata/5/pfx");
  // ~/.local/share/Steam: a compatdata without prefixes, and libraries past the limit, the
  // game in the last of them.
  fs::create_directories(FHome.PathOf(".local/share/Steam/steamapps/compatdata"));
  std::string vdf = "\"libraryfolders\"\n{\n";
  // Entries 0 to 69 name lib0 to lib69, and the relative path added after the loop makes 71. With
  // a limit of 64 the last one looked at is lib63.
  for (int i = 0; i < 70; ++i) {
    vdf += "\t\"" + std::to_string(i) + "\"\n\t{\n\t\t\"path\"\t\t\"" +
           FHome.PathOf("lib" + std::to_string(i)) + "\"\n\t}\n";
  }
  vdf += "\t\"70\"\n\t{\n\t\t\"path\"\t\t\"relative/lib\"\n\t}\n}\n";
  FHome.WriteFile(".local/share/Steam/steamapps/libraryfolders.vdf", vdf);
  // The 70th entry of the list, past the limit: this prefix would be asked if the limit were not
  // kept.
  Prefix("lib69/steamapps/compatdata/1/pfx", "In Library 70");
  // Lutris: a file too large, one that is no YAML, one without a prefix, a relative one.
  FHome.WriteFile(".config/lutris/games/big.yml",
                  "game:\n  prefix: /x\n" + std::string(std::size_t{1} << 20, '#'));
  FHome.WriteFile(".config/lutris/games/broken.yml", "game:\n  prefix: \"/x\\q\"\n");
  FHome.WriteFile(".config/lutris/games/none.yml", "game:\n  exe: x.exe\n");
  FHome.WriteFile(".config/lutris/games/relative.yml", "game:\n  prefix: Games/x\n");
  fs::create_directories(FHome.PathOf(".local/share/bottles/bottles"));

  std::vector<std::pair<std::string, std::string>> notes;
  std::vector<std::string> asked;
  // Sorts the places into those that can be asked and those with a note. For a note, Path names
  // the file or folder that it is about.
  for (const TRegistryPlace& place : FindWinePrefixes(FHome.Path(), "")) {
    if (place.Open) {
      asked.push_back(place.Path);
    } else {
      notes.emplace_back(place.Path, place.Source + ": " + test::EnglishWhyNot(place.Missing));
    }
  }
  // Gives the first note on a path. The "(no note)" answer lets the table below also state that a
  // path must have none, as for lib69, while lib0, within the limit, is noted as missing.
  const auto noteOn = [&notes](const std::string& path) {
    for (const auto& [notePath, note] : notes) {
      if (notePath == path) {
        return note;
      }
    }
    // Spelled as a std::string because both returns of the lambda must deduce the same type.
    return std::string("(no note)");
  };
  EXPECT_EQ(asked, std::vector<std::string>{ownLibrary});
  const std::pair<const char*, const char*> expected[] = {
      {".steam/steam/steamapps/libraryfolders.vdf",
       "Steam: cannot be parsed (a block that is never closed), so only the library in this "
       "Steam folder was looked at"},
      {".local/share/Steam/steamapps/compatdata", "Steam: empty"},
      {".local/share/Steam/steamapps/libraryfolders.vdf",
       "Steam: lists 71 libraries: those past the 64th were not looked at"},
      {"lib0/steamapps/compatdata", "Steam: missing"},
      {"lib69/steamapps/compatdata", "(no note)"},
      {".config/lutris/games/big.yml",
       "Lutris: not read: 1024 KiB, more than a launcher's file holds (1 MiB at most)"},
      {".config/lutris/games/broken.yml",
       "Lutris: cannot be read as YAML (line 2: an unknown escape in a double-quoted scalar)"},
      {".config/lutris/games/none.yml", "Lutris: no prefix"},
      {".config/lutris/games/relative.yml",
       "Lutris: a prefix that is not an absolute path: Games/x"},
      {".local/share/bottles/bottles", "Bottles: empty"},
  };
  for (const auto& [path, note] : expected) {
    EXPECT_EQ(noteOn(FHome.PathOf(path)), note) << path;
  }
}

// Lutris's own dumper (PyYAML, as Debian ships it) writes a long Cyrillic prefix as escapes
// folded over lines; the game in that prefix must be found.
TEST_F(WineHome, FindsTheGameInALutrisPrefixAsTheDumperWritesIt) {
  // The length, the spaces and the Cyrillic letters are what make the dumper escape and fold the
  // value.
  const std::string prefix = Prefix(
      "Игры/Очень длинное имя папки с пробелами/и ещё одна папка с длинным названием/torvane",
      "Torvane");
  // The script takes the output file and the prefix as arguments, so the dumper alone decides how
  // the path is written.
  const std::string script = FHome.WriteFile(
      "dump.py",
      "import sys, yaml\n"
      "game = {'game': {'exe': sys.argv[2] + '/drive_c/Games/Torvane/bin/VX_Game.exe',\n"
      "                 'prefix': sys.argv[2]}, 'name': 'Torvane', 'runner': 'wine'}\n"
      "with open(sys.argv[1], 'w') as f:\n"
      "    yaml.safe_dump(game, f, default_flow_style=False)\n");
  const std::string gameFile = FHome.PathOf(".config/lutris/games/torvane-1700000000.yml");
  // The script opens the file for writing but does not make its folders.
  fs::create_directories(fs::path(gameFile).parent_path());
  // The UTF-8 locale makes Python decode the Cyrillic argument properly whatever the caller's
  // environment says, and the single quotes keep the spaces within one argument.
  const std::string command =
      "LC_ALL=C.UTF-8 /usr/bin/python3 '" + script + "' '" + gameFile + "' '" + prefix + "'";
  // Needs python3 at this path with the yaml module; without them the test fails here, with the
  // command shown.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::optional<TFoundInstallation> found =
      FindInstallation(FindWinePrefixes(FHome.Path(), ""));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Folder, prefix + "/drive_c/Games/Torvane");
}

// Each registry is read once per search, whether it records the game or why not.
TEST_F(WineHome, ReadsEachRegistryOnceAndSaysWhyItGaveNothing) {
  const std::string empty = Prefix("empty");
  const std::string gone = Prefix("gone", "Gone", /*install=*/false);
  const std::string game = Prefix("game", "Torvane");
  std::vector<int> opened(4, 0);
  std::vector<TRegistryPlace> places(4);
  // The empty entry stands for a place without a registry: it gets a reason instead of Open, so
  // its count must stay 0.
  const std::string folders[] = {empty, gone, "", game};
  for (std::size_t i = 0; i < places.size(); ++i) {
    places[i].Source = "Test";
    places[i].Path = folders[i];
    if (folders[i].empty()) {
      places[i].Missing = {TPlaceReasonKind::prMissing, {}, {}, 0, 0};
      continue;
    }
    // The index and the folder are captured by value because the loop moves on, and the counters
    // by reference so that the test sees them. They must therefore outlive the calls to Open.
    places[i].Open = [&opened, i, folder = folders[i]]() -> std::unique_ptr<TRegistry> {
      ++opened[i];
      return std::make_unique<TWinePrefix>(folder);
    };
  }
  const TInstallationSearch search = SearchInstallation(places);
  ASSERT_TRUE(search.Found);
  EXPECT_EQ(search.Found->Place, 3u);
  EXPECT_EQ(opened, (std::vector<int>{1, 1, 0, 1}));
  std::vector<std::string> whyNot;
  for (const std::vector<TPlaceReason>& reasons : search.WhyNot) {
    whyNot.push_back(test::EnglishWhyNot(reasons));
  }
  // One entry for each place before the one that gave the game, in the order of the places; the
  // place found adds none.
  EXPECT_EQ(whyNot, (std::vector<std::string>{"nothing recorded",
                                              "records C:\\Games\\Gone (" + gone +
                                                  "/drive_c/Games/Gone), which does not exist",
                                              "missing"}));
  // Without the game, every place says why; each still read once.
  places.pop_back();
  // Resets the counters in the same vector, which the remaining Open functions still refer to. The
  // fourth stays 0, as its place was removed.
  opened.assign(4, 0);
  const TInstallationSearch none = SearchInstallation(places);
  EXPECT_FALSE(none.Found);
  EXPECT_EQ(none.WhyNot.size(), 3u);
  EXPECT_EQ(opened, (std::vector<int>{1, 1, 0, 0}));
}

// Makes 320 prefixes, more than the 300 places that the note speaks of, so the search has to stop
// early and say so.
TEST_F(WineHome, LooksAtAFewHundredPrefixesAtMost) {
  for (int i = 0; i < 320; ++i) {
    test::MakeWinePrefix(FHome.PathOf(".local/share/bottles/bottles/b" + std::to_string(i)));
  }
  const std::vector<TRegistryPlace> places = FindWinePrefixes(FHome.Path(), "");
  std::size_t prefixes = 0;
  for (const TRegistryPlace& place : places) {
    prefixes += place.Open ? 1 : 0;
  }
  EXPECT_LE(prefixes, MaxWinePrefixPlaces);
  // The lower bound catches a search that gives up far too soon; the exact number is left open.
  EXPECT_GT(prefixes, MaxWinePrefixPlaces / 2);
  EXPECT_TRUE(std::any_of(places.begin(), places.end(), [](const TRegistryPlace& place) {
    return test::EnglishWhyNot(place.Missing) ==
           "not looked at, nor anything after it: more than 300 places";
  }));
}

}  // namespace
}  // namespace tarnwick
