#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/UTorvaneLocate.h"
#include "platform/UWinePrefixSearch.h"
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
      if (place.Open) {
        found.emplace_back(place.Source, place.Path);
      }
    }
    return found;
  }

  TTempFolder FHome;
};

TEST_F(WineHome, FindsEveryLaunchersPrefixesInOrder) {
  TTempFolder elsewhere;  // a second Steam library and a Lutris prefix outside the home
  const std::string wine = Prefix(".wine");
  Prefix(".local/share/Steam/steamapps/compatdata/2000/pfx");
  // Met first through the link most installations have; listed once.
  const std::string steam = FHome.PathOf(".steam/steam/steamapps/compatdata/2000/pfx");
  fs::create_directories(FHome.PathOf(".local/share/Steam/steamapps/compatdata/17/"));  // no pfx
  fs::create_directories(FHome.PathOf(".steam"));
  fs::create_directory_symlink(FHome.PathOf(".local/share/Steam"), FHome.PathOf(".steam/steam"));
  FHome.WriteFile(".local/share/Steam/steamapps/libraryfolders.vdf",
                  "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" +
                      FHome.PathOf(".local/share/Steam") +
                      "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" +
                      elsewhere.PathOf("SteamLibrary") + "\"\n\t}\n}\n");
  test::MakeWinePrefix(elsewhere.PathOf("SteamLibrary/steamapps/compatdata/3000/pfx"));
  const std::string flatpakSteam =
      Prefix(".var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/compatdata/1/pfx");
  test::MakeWinePrefix(elsewhere.PathOf("lutris prefix"));
  FHome.WriteFile(".config/lutris/games/torvane-1700000000.yml",
                  "game:\n  exe: x.exe\n  prefix: " + elsewhere.PathOf("lutris prefix") +
                      "\nname: Torvane\nrunner: wine\n");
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

TEST_F(WineHome, TheFirstPrefixGivingAnExistingFolderWins) {
  Prefix(".wine", "Missing", /*install=*/false);
  Prefix(".local/share/bottles/bottles/Garbage");
  FHome.WriteFile(".local/share/bottles/bottles/Garbage/system.reg",
                  std::string(test::WineMachineHeader) + "[\\\\\\x\xff\n@=\"\\");
  FHome.WriteFile(".local/share/bottles/bottles/Garbage/user.reg", std::string(1 << 16, '\0'));
  const std::string steam = Prefix(".steam/steam/steamapps/compatdata/2000/pfx", "Steam Game");
  Prefix(".local/share/bottles/bottles/Second", "Bottle Game");

  const std::vector<TRegistryPlace> places = FindWinePrefixes(FHome.Path(), "");
  std::optional<TFoundInstallation> found = FindInstallation(places);
  ASSERT_TRUE(found);
  EXPECT_EQ(places[found->Place].Path, steam);
  EXPECT_TRUE(found->Folder.ends_with("/drive_c/Games/Steam Game")) << found->Folder;
  EXPECT_NE(found->Record.find("vxc_auto_file"), std::string_view::npos);

  fs::remove_all(steam + "/drive_c/Games");
  found = FindInstallation(FindWinePrefixes(FHome.Path(), ""));
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->Folder.ends_with("/drive_c/Games/Bottle Game")) << found->Folder;

  // The player's own WINEPREFIX is the only one asked, and a relative one is none at all.
  const std::string wine = FHome.PathOf(".wine");
  EXPECT_FALSE(FindInstallation(FindWinePrefixes(FHome.Path(), wine)));
  const std::vector<TRegistryPlace> relative = FindWinePrefixes(FHome.Path(), "prefix");
  ASSERT_EQ(relative.size(), 1u);
  EXPECT_FALSE(relative[0].Open);
}

// Without an installation found, each place says why it gave none.
TEST_F(WineHome, EachPlaceSaysWhyItGaveNoInstallation) {
  const std::string recordsMissing = Prefix("missing", "Gone", /*install=*/false);
  const std::string nothing = Prefix("nothing");
  const std::string fifo = Prefix("fifo");
  fs::remove(fifo + "/user.reg");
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
  fs::create_directories(FHome.PathOf("Games"));
  for (const TCase& c : cases) {
    const std::vector<TRegistryPlace> places = FindWinePrefixes(FHome.Path(), c.FPrefix);
    ASSERT_EQ(places.size(), 1u);
    EXPECT_FALSE(FindInstallation(places));
    EXPECT_EQ(WhyNoInstallation(places[0]), c.FWhy) << c.FPrefix;
  }
  const std::vector<TRegistryPlace> homeless = FindWinePrefixes("", "");
  ASSERT_EQ(homeless.size(), 1u);
  EXPECT_EQ(WhyNoInstallation(homeless[0]), "not set, so no Wine prefix was looked for");
}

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
  EXPECT_GT(prefixes, MaxWinePrefixPlaces / 2);
  EXPECT_TRUE(std::any_of(places.begin(), places.end(), [](const TRegistryPlace& place) {
    return place.Missing.find("too many") != std::string::npos;
  }));
}

}  // namespace
}  // namespace tarnwick
