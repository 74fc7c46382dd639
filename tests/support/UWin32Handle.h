// A Win32 kernel handle owned by a test (a file, a pipe end, a process), closed once when
// the object goes. Windows only.
#pragma once

#include "platform/UWin32Text.h"  // <windows.h>, lean

namespace tarnwick::test {

class THandle {
 public:
  explicit THandle(HANDLE handle = INVALID_HANDLE_VALUE) : FHandle(handle) {}
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  ~THandle() { Close(); }

  HANDLE Get() const { return FHandle; }
  // For the calls that hand out a new handle: closes the one held, if any.
  HANDLE* Receive() {
    Close();
    return &FHandle;
  }
  void Close() {
    if (FHandle != INVALID_HANDLE_VALUE && FHandle != nullptr) {
      CloseHandle(FHandle);
    }
    FHandle = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE FHandle;
};

}  // namespace tarnwick::test
