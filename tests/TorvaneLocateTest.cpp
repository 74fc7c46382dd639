/*
 * These tests check how the game's folder is found from registry values and how its edition is
 * told from the profile files present. For the first, a fake registry hands out values set by the
 * test, the locators cut a value down to a folder, the registry maps that to a local path, and a
 * file system in memory says whether the folder exists. The edition tests work on temporary
 * folders on disk instead, since DetectEdition is given nothing but a path.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/UTorvaneLocate.h"
#include "platform/UFileSystem.h"
#include "support/UMemoryFileSystem.h"
#include "support/UPlaceReasonText.h"
#include "support/UTempFolder.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::TMemoryFileSystem;
using test::TTempFolder;

// Registry values given by the test. Drive C: is a folder given by the test; other drives
// cannot be mapped. Remembers what was asked for.
class TFakeRegistry final : public TRegistry {
 public:
  explicit TFakeRegistry(std::string driveC) : FDriveC(std::move(driveC)) {}

  std::vector<std::string> ReadStrings(TRegistryRoot root, std::string_view key,
                                       std::string_view valueName) const override {
    // The question is noted before the answer is chosen, so it is on record even when the lists
    // are empty.
    Asked.push_back({root, std::string(key), std::string(valueName)});
    // The root alone picks the list; key and value name are ignored. A locator that asked for the
    // wrong key would still get its values here, so the comparison with Asked is what pins the
    // keys down.
    return root == TRegistryRoot::rrClassesRoot ? Commands : AppPaths;
  }

  std::optional<std::string> MapPath(std::string_view windowsPath) const override {
    // The length test covers an empty value; text without a C: drive, such as "\bin", is refused
    // like another drive.
    if (windowsPath.size() < 2 ||
        (windowsPath.substr(0, 2) != "C:" && windowsPath.substr(0, 2) != "c:")) {
      return std::nullopt;
    }
    // The two characters of the drive give way to the local root and the rest is kept, a final
    // separator included: "C:\Games\Torvane\bin\" becomes "/drive_c/Games/Torvane/bin/". Whether
    // that folder exists is left to the file system.
    std::string local = FDriveC;
    for (const char c : windowsPath.substr(2)) {
      local += c == '\\' ? '/' : c;
    }
    return local;
  }

  struct TQuestion {
    TRegistryRoot Root;
    std::string Key;
    std::string ValueName;
    // Lets EXPECT_EQ compare whole lists of questions, order included.
    bool operator==(const TQuestion&) const = default;
  };

  std::vector<std::string> Commands;  // the file type's open command, one per place
  std::vector<std::string> AppPaths;  // the App Paths "Path", one per place
  // Mutable because ReadStrings is const and still has to record.
  mutable std::vector<TQuestion> Asked;

 private:
  std::string FDriveC;
};

// Drive C: holding C:\Games\Torvane\bin and C:\Игры\Torvane, in a file system held in
// memory: nothing of it is on the disk, so every folder found was asked of that file system.
class Locate : public ::testing::Test {
 protected:
  // Static, so the lambdas in the tests can use it without capturing the fixture.
  static constexpr std::string_view DriveC = "/drive_c";

  // Both members get the same root. With different roots, no mapped path would lie in the memory
  // file system and every search would come back empty.
  Locate() : FFiles(std::string(DriveC)), FRegistry(std::string(DriveC)) {
    FFiles.AddFolder("Games/Torvane/bin");
    FFiles.AddFolder("Игры/Torvane");
  }
  std::string Local(std::string_view relative) const {
    return std::string(DriveC) + "/" + std::string(relative);
  }

  TMemoryFileSystem FFiles;
  TFakeRegistry FRegistry;
};

TEST_F(Locate, AsksTheTwoPlacesTheInstallerFills) {
  LocateByFileType(FRegistry, FFiles);
  LocateByAppPath(FRegistry, FFiles);
  const std::vector<TFakeRegistry::TQuestion> expected = {
      {TRegistryRoot::rrClassesRoot, "\\vxc_auto_file\\shell\\open\\command", ""},
      {TRegistryRoot::rrLocalMachine,
       "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\VX_Game.exe", "Path"},
  };
  EXPECT_EQ(FRegistry.Asked, expected);
}

// A leading quote goes, the text is cut before "\bin\" in any letter case, and what is left is
// mapped and tested. So "C:\Games\Torvane\bin\VX_Game.exe" "%1" gives C:\Games\Torvane, then
// /drive_c/Games/Torvane. With two leading quotes one remains, and the text no longer starts with
// a drive.
TEST_F(Locate, FileTypeCommandNamesTheFolderBeforeBin) {
  const struct {
    const char* Command;
    std::string Expected;  // relative to drive C:, or empty for no folder
  } cases[] = {
      {R"("C:\Games\Torvane\bin\VX_Game.exe" "%1")", "Games/Torvane"},
      {R"(C:\Games\Torvane\BIN\VX_Game.exe "%1")", "Games/Torvane"},  // unquoted, capitals
      {R"("C:\Games\Torvane\Bin\VX_Game.exe")", "Games/Torvane"},
      {R"(C:\Games\bin\Torvane\bin\VX_Game.exe)", "Games"},  // cut where "\bin\" first occurs
      {R"(C:\Games\Torvane)", "Games/Torvane"},              // no \bin\: tested whole
      {R"(C:\Games\Torvane\bin)", "Games/Torvane/bin"},      // \bin without its \ is kept
      {R"(C:\Games\Torvane\VX_Game.exe "%1")", ""},          // a whole command is no folder
      {R"("C:\Games\Torvane\bin")", ""},                     // the closing quote stays
      {R"(""C:\Games\Torvane\bin\VX_Game.exe")", ""},        // only one quote goes
      {R"("C:\Games\Missing\bin\VX_Game.exe" "%1")", ""},
      {R"("D:\Games\Torvane\bin\VX_Game.exe" "%1")", ""},  // cannot be mapped
      {R"(C:\Игры\Torvane\bin\VX_Game.exe)", "Игры/Torvane"},
      {"", ""},
  };
  for (const auto& c : cases) {
    FRegistry.Commands = {c.Command};
    // An empty expectation is compared as it is, because Local("") would give "/drive_c/".
    EXPECT_EQ(LocateByFileType(FRegistry, FFiles), c.Expected.empty() ? "" : Local(c.Expected))
        << c.Command;
  }
}

// Unlike the command, this value is cut at its end and not at the first match. The separator
// belongs to what is matched: "Torvanebin" stays whole and names no folder here.
TEST_F(Locate, AppPathDropsAFinalBin) {
  const struct {
    const char* Path;
    std::string Expected;
  } cases[] = {
      {R"(C:\Games\Torvane\bin)", "Games/Torvane"},
      {R"(C:\Games\Torvane\Bin)", "Games/Torvane"},
      {R"(C:\Games\Torvane\BIN)", "Games/Torvane"},
      {R"(C:\Games\Torvane)", "Games/Torvane"},
      {R"(C:\Games\Torvane\bin\)", "Games/Torvane/bin/"},  // ends with a separator
      {R"(C:\Games\Torvanebin)", ""},
      {R"(C:\Игры\Torvane\bin)", "Игры/Torvane"},
      {R"(C:\Games\Missing\bin)", ""},
      {R"(D:\Games\Torvane\bin)", ""},
      {R"(\bin)", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    FRegistry.AppPaths = {c.Path};
    EXPECT_EQ(LocateByAppPath(FRegistry, FFiles), c.Expected.empty() ? "" : Local(c.Expected))
        << c.Path;
  }
}

// A missing folder and a drive that cannot be mapped are both passed over without ending the
// search. The two existing folders come in opposite order in the two lists, so the results show
// that position decides.
TEST_F(Locate, TheFirstValueThatNamesAFolderWins) {
  FRegistry.Commands = {
      R"("C:\Old\Torvane\bin\VX_Game.exe" "%1")", R"("D:\Torvane\bin\VX_Game.exe" "%1")",
      R"("C:\Игры\Torvane\bin\VX_Game.exe" "%1")", R"("C:\Games\Torvane\bin\VX_Game.exe" "%1")"};
  EXPECT_EQ(LocateByFileType(FRegistry, FFiles), Local("Игры/Torvane"));
  FRegistry.AppPaths = {R"(C:\Old\Torvane\bin)", R"(C:\Games\Torvane\bin)", R"(C:\Игры\Torvane)"};
  EXPECT_EQ(LocateByAppPath(FRegistry, FFiles), Local("Games/Torvane"));
}

TEST_F(Locate, InstallationTriesTheFileTypeFirst) {
  // Values of another type never reach the locators: the registry leaves them out.
  EXPECT_EQ(LocateInstallation(FRegistry, FFiles), "");
  FRegistry.AppPaths = {R"(C:\Games\Torvane\bin)"};
  EXPECT_EQ(LocateInstallation(FRegistry, FFiles), Local("Games/Torvane"));
  // The App Paths value from the step before is still set, so this shows precedence and not a lone
  // candidate.
  FRegistry.Commands = {R"("C:\Игры\Torvane\bin\VX_Game.exe" "%1")"};
  EXPECT_EQ(LocateInstallation(FRegistry, FFiles), Local("Игры/Torvane"));
  // The fallback depends on no folder being found, not on the command being absent.
  FRegistry.Commands = {R"("C:\Missing\bin\VX_Game.exe" "%1")"};
  EXPECT_EQ(LocateInstallation(FRegistry, FFiles), Local("Games/Torvane"));
}

TEST_F(Locate, FindingAndTellingWhyNotAskTheFileSystemGiven) {
  // The commands are captured by copy because the registry is made later, when the place is
  // opened, and anew at each call.
  const auto place = [](std::vector<std::string> commands) {
    return TRegistryPlace{"Wine", "/prefix", {}, [commands]() -> std::unique_ptr<TRegistry> {
                            auto registry = std::make_unique<TFakeRegistry>(std::string(DriveC));
                            registry->Commands = commands;
                            return registry;
                          }};
  };
  const std::vector<TRegistryPlace> places = {
      {"Steam", "/steam", {TPlaceReasonKind::prNoSystemReg, {}, {}, 0, 0}, nullptr},
      place({R"("C:\Missing\bin\VX_Game.exe" "%1")", R"("D:\Torvane\bin\VX_Game.exe" "%1")"}),
      place({R"("C:\Games\Torvane\bin\VX_Game.exe" "%1")"}),
  };
  const std::optional<TFoundInstallation> found = FindInstallation(places, FFiles);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Folder, Local("Games/Torvane"));
  // Counted from zero: the first place has no registry to open, and neither value of the second
  // leads to a folder.
  EXPECT_EQ(found->Place, 2u);
  EXPECT_EQ(found->Record, "HKEY_CLASSES_ROOT\\vxc_auto_file\\shell\\open\\command");
  EXPECT_EQ(test::EnglishWhyNot(WhyNoInstallation(places[0], FFiles)), "no system.reg");
  // One reason per value, in the order of the values. The path is shown as cut before "\bin\",
  // with the local path added where the drive could be mapped.
  EXPECT_EQ(
      test::EnglishWhyNot(WhyNoInstallation(places[1], FFiles)),
      "records C:\\Missing (" + Local("Missing") +
          "), which does not exist; records D:\\Torvane, which is on no drive of this prefix");
  // The one value here leads to an existing folder, so there is no failed record to tell of.
  EXPECT_EQ(test::EnglishWhyNot(WhyNoInstallation(places[2], FFiles)), "nothing recorded");
  // The machine's own file system holds none of these folders.
  EXPECT_FALSE(FindInstallation(places));
  EXPECT_EQ(test::EnglishWhyNot(WhyNoInstallation(places[2])),
            "records C:\\Games\\Torvane (" + Local("Games/Torvane") + "), which does not exist");
}

// The order is autoexec, autoexec_a1, autoexec_a2, and the furthest one present wins. Earlier ones
// need not exist: a2 alone gives geAddon2, just as all three together do.
TEST(DetectEdition, TheLastProfilePresentDecides) {
  const struct {
    std::vector<const char*> Files;  // under the game folder
    TGameEdition Expected;
  } cases[] = {
      {{}, TGameEdition::geUnknown},
      {{"profiles/other.cfg"}, TGameEdition::geUnknown},
      {{"profiles/autoexec.cfg"}, TGameEdition::geBase},
      {{"profiles/autoexec_a1.cfg"}, TGameEdition::geAddon1},
      {{"profiles/autoexec_a2.cfg"}, TGameEdition::geAddon2},
      {{"profiles/autoexec.cfg", "profiles/autoexec_a1.cfg"}, TGameEdition::geAddon1},
      {{"profiles/autoexec.cfg", "profiles/autoexec_a2.cfg"}, TGameEdition::geAddon2},
      {{"profiles/autoexec_a1.cfg", "profiles/autoexec_a2.cfg"}, TGameEdition::geAddon2},
      {{"profiles/autoexec.cfg", "profiles/autoexec_a1.cfg", "profiles/autoexec_a2.cfg"},
       TGameEdition::geAddon2},
      {{"Profiles/AUTOEXEC.CFG"}, TGameEdition::geBase},  // names are found whatever the case
      {{"autoexec.cfg"}, TGameEdition::geUnknown},        // only under profiles
  };
  for (const auto& c : cases) {
    // A new folder for each case, so that a profile left by one cannot decide the next.
    TTempFolder game;
    std::string listed;
    for (const char* file : c.Files) {
      game.WriteFile(file, "bind ...\n");
      listed += std::string(file) + " ";
    }
    EXPECT_EQ(DetectEdition(game.Path()), c.Expected) << listed;
    // A final separator on the game folder must not change the answer.
    EXPECT_EQ(DetectEdition(game.Path() + "/"), c.Expected) << listed;
  }
}

TEST(DetectEdition, WantsAFolderAndProfileFiles) {
  TTempFolder game;
  game.MakeFolder("profiles/autoexec.cfg");  // a folder, not a profile
  // No contents are given here: the file's presence is enough.
  game.WriteFile("profiles/autoexec_a1.cfg");
  EXPECT_EQ(DetectEdition(game.Path()), TGameEdition::geAddon1);
  // A file, a missing path and an empty one give geUnknown as an ordinary result.
  EXPECT_EQ(DetectEdition(game.PathOf("profiles/autoexec_a1.cfg")), TGameEdition::geUnknown);
  EXPECT_EQ(DetectEdition(game.PathOf("missing")), TGameEdition::geUnknown);
  EXPECT_EQ(DetectEdition(""), TGameEdition::geUnknown);
}

}  // namespace
}  // namespace tarnwick
