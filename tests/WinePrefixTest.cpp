#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/UTorvaneLocate.h"
#include "platform/UWinePrefix.h"
#include "support/UTempFolder.h"
#include "support/UWineFixture.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::TTempFolder;

constexpr std::string_view MachineHeader = test::WineMachineHeader;
constexpr std::string_view UserHeader = test::WineUserHeader;

// A Wine prefix in a temporary folder: drive C: is the usual relative link to drive_c.
class WinePrefix : public ::testing::Test {
 protected:
  // The link text ../drive_c is resolved from dosdevices, where the link stands, so it leads to
  // the drive_c beside it. FDriveC is made canonical because mapped paths come back with links
  // resolved, and the temporary folder may itself lie behind one.
  void SetUp() override {
    FTemp.MakeFolder("drive_c");
    FTemp.MakeFolder("dosdevices");
    fs::create_directory_symlink("../drive_c", FTemp.PathOf("dosdevices/c:"));
    FDriveC = (fs::canonical(FTemp.Path()) / "drive_c").string();
  }

  void WriteSystem(std::string_view body) const {
    FTemp.WriteFile("system.reg", std::string(MachineHeader) + std::string(body));
  }
  void WriteUser(std::string_view body) const {
    FTemp.WriteFile("user.reg", std::string(UserHeader) + std::string(body));
  }
  // Makes a new reader on each call, so a test can change the files between two calls without
  // relying on what a reader keeps.
  TWinePrefix Registry() const { return TWinePrefix(FTemp.Path()); }

  TTempFolder FTemp;
  std::string FDriveC;  // where C: leads
};

// In each registry file the classes a 32-bit program sees (Software\Classes\Wow6432Node, where
// a 32-bit installer writes in a 64-bit prefix) come first, and the user's file before the
// machine's.
TEST_F(WinePrefix, ClassesComeFromTheUserBeforeTheMachineThirtyTwoBitFirst) {
  const auto command = [](std::string_view classes, std::string_view value) {
    // Appended piece by piece: g++ 12's optimiser warns falsely of "[" + std::string(...).
    std::string key = "[";
    key += classes;
    key += "\\\\vxc_auto_file\\\\shell\\\\open\\\\command] 1797312706\n#time=1d9a5b0c3e4f123\n@=\"";
    key += value;
    key += "\"\n";
    return key;
  };
  constexpr std::string_view native = "Software\\\\Classes";
  constexpr std::string_view wow = "Software\\\\Classes\\\\Wow6432Node";
  const struct {
    const char* Name;
    std::string User;
    std::string System;
    std::vector<std::string> Expected;
  } cases[] = {
      {"native keys", command(native, "user"), command(native, "machine"), {"user", "machine"}},
      {"32-bit keys only in the machine's",
       command(native, "user"),
       command(native, "machine") + command(wow, "machine 32"),
       {"user", "machine 32", "machine"}},
      {"both views in both",
       command(wow, "user 32") + command(native, "user"),
       command(native, "machine") + command(wow, "machine 32"),
       {"user 32", "user", "machine 32", "machine"}},
      {"32-bit only", "", command(wow, "machine 32"), {"machine 32"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteUser(c.User);
    WriteSystem(c.System);
    EXPECT_EQ(Registry().ReadStrings(TRegistryRoot::rrClassesRoot,
                                     "\\vxc_auto_file\\shell\\open\\command", ""),
              c.Expected);
  }
}

// The #link line marks the key as a symbolic link, so the string under it does not count and the
// machine's is the only one left.
TEST_F(WinePrefix, AUserLinkGivesWayToTheMachine) {
  WriteUser(
      "[Software\\\\Classes\\\\vxc_auto_file\\\\shell\\\\open\\\\command] 1\n#link\n"
      "@=\"user\"\n");
  WriteSystem(
      "[Software\\\\Classes\\\\vxc_auto_file\\\\shell\\\\open\\\\command] 1\n"
      "@=\"machine\"\n");
  EXPECT_EQ(Registry().ReadStrings(TRegistryRoot::rrClassesRoot,
                                   "\\vxc_auto_file\\shell\\open\\command", ""),
            (std::vector<std::string>{"machine"}));
}

// Software\Wow6432Node holds the 32-bit copy of Software. The native key stands first in the file
// but second in the result, so the order comes from the view and not from the position in the
// file.
TEST_F(WinePrefix, MachineKeysComeFromTheThirtyTwoBitViewFirst) {
  WriteSystem(
      "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\VX_Game.exe] 1\n"
      "\"Path\"=\"native\"\n"
      "[Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\"
      "VX_Game.exe] 1\n"
      "\"Path\"=\"32-bit\"\n");
  const auto strings = Registry().ReadStrings(
      TRegistryRoot::rrLocalMachine,
      "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\VX_Game.exe", "Path");
  EXPECT_EQ(strings, (std::vector<std::string>{"32-bit", "native"}));
  // Keys outside Software have no 32-bit copy; user.reg is no place for machine keys.
  WriteSystem("[System\\\\Setup] 1\n\"Path\"=\"system\"\n");
  WriteUser("[Software\\\\Test] 1\n\"Path\"=\"user\"\n");
  EXPECT_EQ(Registry().ReadStrings(TRegistryRoot::rrLocalMachine, "\\System\\Setup", "Path"),
            (std::vector<std::string>{"system"}));
  EXPECT_TRUE(
      Registry().ReadStrings(TRegistryRoot::rrLocalMachine, "\\Software\\Test", "Path").empty());
}

TEST_F(WinePrefix, MissingOrUnreadableRegistriesHoldNothing) {
  const auto read = [](const TWinePrefix& registry) {
    return registry.ReadStrings(TRegistryRoot::rrClassesRoot, "\\Test", "");
  };
  EXPECT_TRUE(read(Registry()).empty());       // no files at all
  EXPECT_TRUE(read(TWinePrefix("")).empty());  // no prefix
  FTemp.MakeFolder("user.reg");                // a folder where a file belongs
  // The key and its value are just what the reader asks for; the first line alone keeps the file
  // from being taken as a registry.
  FTemp.WriteFile("system.reg", "not a registry\n[Software\\\\Classes\\\\Test]\n@=\"x\"\n");
  EXPECT_TRUE(read(Registry()).empty());
  EXPECT_EQ(TWinePrefix("").MapPath("C:\\Games"), std::nullopt);
}

TEST_F(WinePrefix, MapsWindowsPathsIntoThePrefix) {
  FTemp.MakeFolder("drive_c/Games/Torvane");
  FTemp.MakeFolder("outside");
  // An absolute drive link, as Wine makes z: lead to /.
  fs::create_directory_symlink(FTemp.PathOf("outside"), FTemp.PathOf("dosdevices/z:"));
  const std::string outside = fs::canonical(FTemp.PathOf("outside")).string();
  const struct {
    const char* Windows;
    std::optional<std::string> Local;
  } cases[] = {
      {"C:\\Games\\Torvane", FDriveC + "/Games/Torvane"},
      {"c:\\GAMES\\torvane", FDriveC + "/Games/Torvane"},  // the names on disk are taken
      {"C:\\Games\\Torvane\\", FDriveC + "/Games/Torvane/"},
      {"C:/Games//Torvane", FDriveC + "/Games/Torvane"},
      {"C:\\Games\\.\\Old\\..\\Torvane", FDriveC + "/Games/Torvane"},
      {"C:\\..\\Games", FDriveC + "/Games"},
      {"C:\\Games\\Missing", FDriveC + "/Games/Missing"},  // mapped all the same
      {"C:\\", FDriveC + "/"},
      {"C:", FDriveC},
      {"Z:\\Mods", outside + "/Mods"},
      {"D:\\Games", std::nullopt},  // the prefix has no drive D:
      {"C:Games", std::nullopt},    // relative to a current folder
      {"\\\\server\\share\\Games", std::nullopt},
      {"\\Games", std::nullopt},
      {"1:\\Games", std::nullopt},
      {"", std::nullopt},
  };
  const TWinePrefix registry = Registry();
  for (const auto& c : cases) {
    EXPECT_EQ(registry.MapPath(c.Windows), c.Local) << c.Windows;
  }
}

// The escapes \x418\x433\x440\x430 spell Игра. From the file type comes a command line, whose
// quoted program path loses \bin\VX_Game.exe; from the App Paths key comes a folder ending in
// \Bin, which is dropped although the disk has bin. Both ways have to end at the same folder.
TEST_F(WinePrefix, LocatesAnInstallationWineRecorded) {
  FTemp.MakeFolder("drive_c/Program Files (x86)/Studio/Игра/bin");
  FTemp.MakeFolder("drive_c/Games/Torvane/bin");
  const std::string studio = FDriveC + "/Program Files (x86)/Studio/Игра";
  WriteSystem(
      "[Software\\\\Classes\\\\vxc_auto_file\\\\shell\\\\open\\\\command] 1797312706\n"
      "#time=1d9a5b0c3e4f123\n"
      "@=\"\\\"C:\\\\Program Files (x86)\\\\Studio\\\\\\x418\\x433\\x440\\x430\\\\bin\\\\"
      "VX_Game.exe\\\" \\\"%1\\\"\"\n"
      "[Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\"
      "VX_Game.exe] 1797312706\n"
      "@=\"C:\\\\Program Files "
      "(x86)\\\\Studio\\\\\\x418\\x433\\x440\\x430\\\\bin\\\\VX_Game.exe\"\n"
      "\"Path\"=\"C:\\\\Program Files (x86)\\\\Studio\\\\\\x418\\x433\\x440\\x430\\\\Bin\"\n");
  EXPECT_EQ(LocateByFileType(Registry()), studio);
  EXPECT_EQ(LocateByAppPath(Registry()), studio);

  // The user's own file type wins over the machine's while its folder exists.
  WriteUser(
      "[Software\\\\Classes\\\\vxc_auto_file\\\\shell\\\\open\\\\command] 1797312706\n"
      "@=\"\\\"C:\\\\Games\\\\Torvane\\\\bin\\\\VX_Game.exe\\\" \\\"%1\\\"\"\n");
  EXPECT_EQ(LocateInstallation(Registry()), FDriveC + "/Games/Torvane");
  // Both registry records stay as they were, so the search has to notice that the first folder is
  // gone and go on to the second.
  fs::remove_all(FTemp.PathOf("drive_c/Games"));
  EXPECT_EQ(LocateInstallation(Registry()), studio);
}

bool ProgramOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string folder(rest.substr(0, colon));
    // The last entry has no colon after it, so the whole rest is removed and the loop ends. For
    // /usr/bin:/bin the first round leaves /bin and the second leaves nothing.
    rest.remove_prefix(colon == std::string_view::npos ? rest.size() : colon + 1);
    if (!folder.empty() && ::access((folder + "/" + name).c_str(), X_OK) == 0) {
      return true;
    }
  }
  return false;
}

// Keys written by Wine itself, read back from the files it saved.
TEST(WineRegistryWithWine, ReadsWhatWineRecorded) {
  if (!ProgramOnPath("wine") || !ProgramOnPath("wineserver")) {
    GTEST_SKIP() << "wine is not installed: registry files written by Wine are not tested";
  }
  TTempFolder prefix;
  // Wine reads its command line in the locale's character set: without a UTF-8 one, the
  // Cyrillic folder would be stored garbled, whatever the caller's environment says. The
  // server's folder, which Wine makes in TMPDIR and leaves there, is inside the prefix, so it
  // goes with it; the server ends before the test goes on, whether the keys were written or not.
  const std::string wine =
      "LC_ALL=C.UTF-8 WINEPREFIX='" + prefix.Path() + "' TMPDIR='" +
      prefix.MakeFolder("server-folder") +
      "' WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d' ";
  const std::string command =
      wine +
      "wine reg add 'HKCU\\Software\\Classes\\vxc_auto_file\\shell\\open\\command' /ve /d "
      "'\"C:\\Games\\Игра\\bin\\VX_Game.exe\" \"%1\"' /f >/dev/null 2>&1 && " +
      wine +
      "wine reg add 'HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\VX_Game.exe' "
      "/v Path /d 'C:\\Games\\Игра\\BIN' /f >/dev/null 2>&1 && " +
      // As a 32-bit installer records its file type: Wine keeps it apart for 32-bit programs.
      wine +
      "wine reg add 'HKCR\\vxc_auto_file\\shell\\open\\command' /ve /d "
      "'\"C:\\Games\\Torvane32\\bin\\VX_Game.exe\" \"%1\"' /f /reg:32 >/dev/null 2>&1; "
      "written=$?; " +
      wine + "wineserver -w; exit $written";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  fs::create_directories(prefix.PathOf("drive_c/Games/Игра/bin"));
  fs::create_directories(prefix.PathOf("drive_c/Games/Torvane32/bin"));
  const std::string driveC = (fs::canonical(prefix.Path()) / "drive_c").string();
  const TWinePrefix registry(prefix.Path());
  EXPECT_EQ(LocateByFileType(registry), driveC + "/Games/Игра");
  EXPECT_EQ(LocateByAppPath(registry), driveC + "/Games/Игра");
  // Without the user's own, the 32-bit installer's file type is found.
  fs::remove_all(prefix.PathOf("drive_c/Games/Игра"));
  EXPECT_EQ(LocateByFileType(registry), driveC + "/Games/Torvane32");
}

}  // namespace
}  // namespace tarnwick
