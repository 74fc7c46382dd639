// Owners of the Win32 and COM resources the window uses: windows, fonts, icons, COM
// interfaces and the thread's COM apartment, each released once by its destructor. Nothing
// here creates a resource; the callers do, and hand it over at once.
#pragma once

#include "platform/UWin32Text.h"  // <windows.h>, lean

#include <objbase.h>

#include <memory>
#include <type_traits>
#include <utility>

namespace tarnwick {

struct TDestroyWindow {
  void operator()(HWND window) const noexcept { DestroyWindow(window); }
};
struct TDeleteGdiObject {
  void operator()(HGDIOBJ object) const noexcept { DeleteObject(object); }
};
struct TDestroyIcon {
  void operator()(HICON icon) const noexcept { DestroyIcon(icon); }
};
struct TFreeCoMemory {
  void operator()(void* memory) const noexcept { CoTaskMemFree(memory); }
};

using TWindowHandle = std::unique_ptr<std::remove_pointer_t<HWND>, TDestroyWindow>;
using TFontHandle = std::unique_ptr<std::remove_pointer_t<HFONT>, TDeleteGdiObject>;
using TIconHandle = std::unique_ptr<std::remove_pointer_t<HICON>, TDestroyIcon>;
// A text the shell allocated with the COM allocator (a display name, a path).
using TCoText = std::unique_ptr<wchar_t, TFreeCoMemory>;

// One reference to a COM interface.
template <typename T>
class TComPtr {
 public:
  TComPtr() = default;
  TComPtr(const TComPtr&) = delete;
  TComPtr& operator=(const TComPtr&) = delete;
  TComPtr(TComPtr&& other) noexcept : FObject(std::exchange(other.FObject, nullptr)) {}
  TComPtr& operator=(TComPtr&& other) noexcept {
    std::swap(FObject, other.FObject);
    return *this;
  }
  ~TComPtr() {
    if (FObject != nullptr) {
      FObject->Release();
    }
  }

  T* Get() const { return FObject; }
  T* operator->() const { return FObject; }
  explicit operator bool() const { return FObject != nullptr; }
  // For the calls that hand out a new reference: releases the one held, if any.
  T** Receive() {
    *this = TComPtr();
    return &FObject;
  }
  void** ReceiveVoid() { return reinterpret_cast<void**>(Receive()); }

 private:
  T* FObject = nullptr;
};

// COM for the calling thread as a single-threaded apartment, as the shell's dialogs and
// autocomplete need; left again when the object goes.
class TComApartment {
 public:
  TComApartment() : FEntered(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  TComApartment(const TComApartment&) = delete;
  TComApartment& operator=(const TComApartment&) = delete;
  ~TComApartment() {
    if (FEntered) {
      CoUninitialize();
    }
  }

 private:
  bool FEntered;
};

}  // namespace tarnwick
