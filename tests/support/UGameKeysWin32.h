// The registry keys the game's installer writes on Windows, written by tests into the
// system registry (under Wine: the prefix's) and deleted again. Windows only.
#pragma once

#include "platform/UWin32Text.h"  // <windows.h>, lean

#include <string>

namespace tarnwick::test {

enum class TGameKeyPlace {
  gkFileType,    // the campaign file type's open command (its default value)
  gkAppPaths32,  // the executable's App Paths "Path", 32-bit view
  gkAppPaths64,  // the same in the native view
};

// The game's keys, deleted from every place the locator reads when the object is made (a
// test starts from none) and when it goes (the tests after it share the registry). Written
// with the registry API rather than reg.exe: the value's type and UTF-16 text are exactly
// what the test says, with no command line or code page in between, and a write costs no
// process start under Wine.
class TGameKeys {
 public:
  TGameKeys();
  TGameKeys(const TGameKeys&) = delete;
  TGameKeys& operator=(const TGameKeys&) = delete;
  ~TGameKeys();

  // Writes `value` (UTF-8) at `place` as a value of `type`; throws when it cannot.
  void Write(TGameKeyPlace place, const std::string& value, DWORD type = REG_SZ) const;
};

}  // namespace tarnwick::test
