// The locator through the system registry of Windows (under Wine: the prefix's), written here
// the way the game's installer leaves it: the campaign file type's open command, and the
// executable's App Paths entry in the 32-bit and the native view.
#include "platform/UWin32Text.h"  // <windows.h> first

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/UTorvaneLocate.h"
#include "support/UTempFolder.h"

namespace tarnwick {
namespace {

using test::TTempFolder;

constexpr wchar_t AppPathsKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths";
constexpr wchar_t FileTypeKey[] = L"vxc_auto_file";

enum class TPlace { pFileType, pAppPaths32, pAppPaths64 };

std::wstring Widen(std::string_view text) {
  return WidenUtf8(text).value();
}

// Deletes the game's keys from the places the locator reads, so that a test starts from none
// and leaves none behind for the tests after it (they share the registry).
void DeleteGameKeys() {
  RegDeleteTreeW(HKEY_CLASSES_ROOT, FileTypeKey);
  for (const REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
    HKEY appPaths = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, AppPathsKey, 0, KEY_ALL_ACCESS | view, &appPaths) ==
        ERROR_SUCCESS) {
      RegDeleteTreeW(appPaths, L"VX_Game.exe");
      RegCloseKey(appPaths);
    }
  }
}

// The game's keys, written for one test and deleted with the object. Written with the
// registry API rather than reg.exe: the value's type and its UTF-16 text are exactly what
// the test says (no command line and no code page in between), and each write costs no
// process start under Wine.
class TGameKeys {
 public:
  TGameKeys() { DeleteGameKeys(); }
  TGameKeys(const TGameKeys&) = delete;
  TGameKeys& operator=(const TGameKeys&) = delete;
  ~TGameKeys() { DeleteGameKeys(); }

  void Write(TPlace place, const std::string& value, DWORD type = REG_SZ) const {
    const bool fileType = place == TPlace::pFileType;
    const std::wstring key = fileType ? std::wstring(FileTypeKey) + L"\\shell\\open\\command"
                                      : std::wstring(AppPathsKey) + L"\\VX_Game.exe";
    const REGSAM view = place == TPlace::pAppPaths32   ? KEY_WOW64_32KEY
                        : place == TPlace::pAppPaths64 ? KEY_WOW64_64KEY
                                                       : 0;
    HKEY opened = nullptr;
    if (RegCreateKeyExW(fileType ? HKEY_CLASSES_ROOT : HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr,
                        0, KEY_SET_VALUE | view, nullptr, &opened, nullptr) != ERROR_SUCCESS) {
      throw std::runtime_error("cannot create a registry key");
    }
    const std::wstring text = Widen(value);
    const LONG status = RegSetValueExW(opened, fileType ? nullptr : L"Path", 0, type,
                                       reinterpret_cast<const BYTE*>(text.c_str()),
                                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(opened);
    if (status != ERROR_SUCCESS) {
      throw std::runtime_error("cannot write a registry value");
    }
  }
};

TEST(TorvaneLocateWin32, FindsTheInstallationThroughTheSystemRegistry) {
  TTempFolder drive;
  drive.MakeFolder("Игры/Torvane/bin");
  const std::string game = drive.PathOf("Игры/Torvane");
  const std::string other = drive.MakeFolder("Other");
  const std::string gone = drive.PathOf("Gone");
  const auto command = [](const std::string& folder) {
    return "\"" + folder + "\\bin\\VX_Game.exe\" \"%1\"";
  };
  constexpr std::string_view FileType = "HKEY_CLASSES_ROOT\\vxc_auto_file\\shell\\open\\command";
  constexpr std::string_view AppPaths =
      "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App "
      "Paths\\VX_Game.exe, value Path";
  struct TWrite {
    TPlace FPlace;
    std::string FValue;
    DWORD FType = REG_SZ;
  };
  struct TCase {
    const char* FName;
    std::vector<TWrite> FWrites;
    std::string FFolder;  // empty: none found
    std::string_view FRecord;
  };
  const TCase cases[] = {
      {"App Paths, 32-bit view", {{TPlace::pAppPaths32, game + "\\bin"}}, game, AppPaths},
      {"App Paths, native view", {{TPlace::pAppPaths64, other + "\\BIN"}}, other, AppPaths},
      {"the 32-bit view before the native one",
       {{TPlace::pAppPaths64, other}, {TPlace::pAppPaths32, game + "\\bin"}},
       game,
       AppPaths},
      {"a missing folder in the 32-bit view falls through to the native one",
       {{TPlace::pAppPaths32, gone + "\\bin"}, {TPlace::pAppPaths64, game}},
       game,
       AppPaths},
      {"the file type over App Paths",
       {{TPlace::pAppPaths32, other}, {TPlace::pFileType, command(game)}},
       game,
       FileType},
      {"a missing folder of the file type falls through to App Paths",
       {{TPlace::pFileType, command(gone)}, {TPlace::pAppPaths64, game}},
       game,
       AppPaths},
      {"expandable strings are ignored",
       {{TPlace::pFileType, command(other), REG_EXPAND_SZ},
        {TPlace::pAppPaths32, other, REG_EXPAND_SZ},
        {TPlace::pAppPaths64, game}},
       game,
       AppPaths},
      {"nothing but expandable strings",
       {{TPlace::pFileType, command(game), REG_EXPAND_SZ},
        {TPlace::pAppPaths64, game, REG_EXPAND_SZ}},
       "",
       ""},
      {"nothing recorded", {}, "", ""},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.FName);
    const TGameKeys keys;
    for (const TWrite& write : test.FWrites) {
      keys.Write(write.FPlace, write.FValue, write.FType);
    }
    const std::optional<TFoundInstallation> found = FindInstallation(SystemRegistryPlaces());
    EXPECT_EQ(found ? found->Folder : "", test.FFolder);
    EXPECT_EQ(found ? found->Record : "", test.FRecord);
  }
}

}  // namespace
}  // namespace tarnwick
