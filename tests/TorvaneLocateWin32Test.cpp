// The locator through the system registry of Windows (under Wine: the prefix's), written here
// the way the game's installer leaves it: the campaign file type's open command, and the
// executable's App Paths entry in the 32-bit and the native view.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/UTorvaneLocate.h"
#include "support/UGameKeysWin32.h"
#include "support/UTempFolder.h"

namespace tarnwick {
namespace {

using test::TTempFolder;

using test::TGameKeyPlace;
using test::TGameKeys;

// Each case writes its own set of values, runs the search over the system's places and compares
// the folder, the key and the value name. A record whose folder does not exist must pass the
// search on to the next one.
TEST(TorvaneLocateWin32, FindsTheInstallationThroughTheSystemRegistry) {
  TTempFolder drive;
  // The game folder gets a bin folder while Other has none, yet a case expects Other to be found
  // from "Other\BIN": the trailing bin is dropped in either case, and it need not exist.
  drive.MakeFolder("Игры/Torvane/bin");
  const std::string game = drive.PathOf("Игры/Torvane");
  const std::string other = drive.MakeFolder("Other");
  const std::string gone = drive.PathOf("Gone");
  // For a folder X this gives "X\bin\VX_Game.exe" "%1", both parts quoted, so the locator has to
  // take the program out of its quotes and drop two path parts to arrive at X.
  const auto command = [](const std::string& folder) {
    return "\"" + folder + "\\bin\\VX_Game.exe\" \"%1\"";
  };
  constexpr std::string_view FileType = "HKEY_CLASSES_ROOT\\vxc_auto_file\\shell\\open\\command";
  constexpr std::string_view AppPaths =
      "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\VX_Game.exe";
  struct TWrite {
    TGameKeyPlace FPlace;
    std::string FValue;
    DWORD FType = REG_SZ;
  };
  struct TCase {
    const char* FName;
    std::vector<TWrite> FWrites;
    std::string FFolder;  // empty: none found
    // Both App Paths views are reported under the same key text, so those cases tell the views
    // apart by the folder alone.
    std::string_view FRecord;
  };
  const TCase cases[] = {
      {"App Paths, 32-bit view", {{TGameKeyPlace::gkAppPaths32, game + "\\bin"}}, game, AppPaths},
      {"App Paths, native view", {{TGameKeyPlace::gkAppPaths64, other + "\\BIN"}}, other, AppPaths},
      {"the 32-bit view before the native one",
       {{TGameKeyPlace::gkAppPaths64, other}, {TGameKeyPlace::gkAppPaths32, game + "\\bin"}},
       game,
       AppPaths},
      {"a missing folder in the 32-bit view falls through to the native one",
       {{TGameKeyPlace::gkAppPaths32, gone + "\\bin"}, {TGameKeyPlace::gkAppPaths64, game}},
       game,
       AppPaths},
      {"the file type over App Paths",
       {{TGameKeyPlace::gkAppPaths32, other}, {TGameKeyPlace::gkFileType, command(game)}},
       game,
       FileType},
      {"a missing folder of the file type falls through to App Paths",
       {{TGameKeyPlace::gkFileType, command(gone)}, {TGameKeyPlace::gkAppPaths64, game}},
       game,
       AppPaths},
      {"expandable strings are ignored",
       {{TGameKeyPlace::gkFileType, command(other), REG_EXPAND_SZ},
        {TGameKeyPlace::gkAppPaths32, other, REG_EXPAND_SZ},
        {TGameKeyPlace::gkAppPaths64, game}},
       game,
       AppPaths},
      {"nothing but expandable strings",
       {{TGameKeyPlace::gkFileType, command(game), REG_EXPAND_SZ},
        {TGameKeyPlace::gkAppPaths64, game, REG_EXPAND_SZ}},
       "",
       ""},
      {"nothing recorded", {}, "", ""},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.FName);
    // Lives for one case. The last case expects nothing to be found, which holds only if the
    // values of the earlier ones are gone by then.
    const TGameKeys keys;
    for (const TWrite& write : test.FWrites) {
      keys.Write(write.FPlace, write.FValue, write.FType);
    }
    const std::optional<TFoundInstallation> found = FindInstallation(SystemRegistryPlaces());
    EXPECT_EQ(found ? found->Folder : "", test.FFolder);
    EXPECT_EQ(found ? found->Record : "", test.FRecord);
    // The open command is a key's default value, whose name is empty, so the file type cases
    // expect the same "" as a search without a result.
    EXPECT_EQ(found ? found->RecordValue : "", test.FRecord == AppPaths ? "Path" : "");
  }
}

}  // namespace
}  // namespace tarnwick
