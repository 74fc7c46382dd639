/*
 * Puts the game's registry values in place for a test and clears them away. The constructor and
 * destructor run the same deletion, so leftovers of an earlier run go too. Write chooses the root
 * key, path and view from the place, creates the key if needed and then sets one value.
 */
#include "support/UGameKeysWin32.h"

#include <optional>
#include <stdexcept>

namespace tarnwick::test {

namespace {

constexpr wchar_t AppPathsKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths";
constexpr wchar_t FileTypeKey[] = L"vxc_auto_file";

void DeleteGameKeys() {
  RegDeleteTreeW(HKEY_CLASSES_ROOT, FileTypeKey);
  // RegDeleteTreeW takes no view flag, so each view is opened first and the tree is deleted below
  // that handle.
  for (const REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
    HKEY appPaths = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, AppPathsKey, 0, KEY_ALL_ACCESS | view, &appPaths) ==
        ERROR_SUCCESS) {
      RegDeleteTreeW(appPaths, L"VX_Game.exe");
      RegCloseKey(appPaths);
    }
  }
}

}  // namespace

TGameKeys::TGameKeys() {
  DeleteGameKeys();
}

TGameKeys::~TGameKeys() {
  DeleteGameKeys();
}

void TGameKeys::Write(TGameKeyPlace place, const std::string& value, DWORD type) const {
  const bool fileType = place == TGameKeyPlace::gkFileType;
  const std::wstring key = fileType ? std::wstring(FileTypeKey) + L"\\shell\\open\\command"
                                    : std::wstring(AppPathsKey) + L"\\VX_Game.exe";
  const REGSAM view = place == TGameKeyPlace::gkAppPaths32   ? KEY_WOW64_32KEY
                      : place == TGameKeyPlace::gkAppPaths64 ? KEY_WOW64_64KEY
                                                             : 0;
  const std::optional<std::wstring> text = WidenUtf8(value);
  HKEY opened = nullptr;
  // Text that cannot be converted throws before the registry is touched.
  if (!text ||
      RegCreateKeyExW(fileType ? HKEY_CLASSES_ROOT : HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0,
                      KEY_SET_VALUE | view, nullptr, &opened, nullptr) != ERROR_SUCCESS) {
    throw std::runtime_error("cannot create the key for " + value);
  }
  // The size is in bytes and counts the terminating NUL: four characters give (4 + 1) * 2 = 10. A
  // null value name sets the key's default value.
  const LONG status = RegSetValueExW(opened, fileType ? nullptr : L"Path", 0, type,
                                     reinterpret_cast<const BYTE*>(text->c_str()),
                                     static_cast<DWORD>((text->size() + 1) * sizeof(wchar_t)));
  // Closed before the status is looked at, so that a throw does not leak the handle.
  RegCloseKey(opened);
  if (status != ERROR_SUCCESS) {
    throw std::runtime_error("cannot write " + value);
  }
}

}  // namespace tarnwick::test
