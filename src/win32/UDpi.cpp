#include "win32/UDpi.h"

#include <algorithm>

namespace tarnwick {
namespace {

constexpr UINT DefaultDpi = 96;

// `name` from `module` as a function of type T; null when either is missing.
template <typename T>
T LookUp(HMODULE module, const char* name) {
  if (module == nullptr) {
    return nullptr;
  }
  // Through the generic function type, which converts to any other without a warning.
  return reinterpret_cast<T>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

TDpiFunctions LookUpSystemDpiFunctions() {
  TDpiFunctions functions;
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  functions.GetDpiForWindow = LookUp<TDpiFunctions::TGetDpiForWindow>(user32, "GetDpiForWindow");
  functions.AdjustWindowRectExForDpi =
      LookUp<TDpiFunctions::TAdjustWindowRectExForDpi>(user32, "AdjustWindowRectExForDpi");
  if (functions.GetDpiForWindow == nullptr) {
    // Only from the system's own folder. Where that search is unknown (Windows 7 without its
    // update) there is no shcore.dll with this function anyway; the module stays loaded for
    // the life of the program.
    const HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    functions.GetDpiForMonitor =
        LookUp<TDpiFunctions::TGetDpiForMonitor>(shcore, "GetDpiForMonitor");
  }
  return functions;
}

UINT SystemDpi() {
  const HDC screen = GetDC(nullptr);
  if (screen == nullptr) {
    return DefaultDpi;
  }
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : DefaultDpi;
}

}  // namespace

const TDpiFunctions& SystemDpiFunctions() {
  static const TDpiFunctions functions = LookUpSystemDpiFunctions();
  return functions;
}

UINT WindowDpi(HWND window, const TDpiFunctions& functions) {
  UINT dpi = 0;
  if (functions.GetDpiForWindow != nullptr) {
    dpi = functions.GetDpiForWindow(window);
  } else if (functions.GetDpiForMonitor != nullptr) {
    UINT y = 0;
    if (FAILED(functions.GetDpiForMonitor(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), 0,
                                          &dpi, &y))) {
      dpi = 0;
    }
  }
  return std::max(dpi != 0 ? dpi : SystemDpi(), DefaultDpi);
}

RECT FrameForClient(RECT client, DWORD style, DWORD exStyle, UINT dpi,
                    const TDpiFunctions& functions) {
  RECT frame = client;
  if (functions.AdjustWindowRectExForDpi == nullptr ||
      !functions.AdjustWindowRectExForDpi(&frame, style, FALSE, exStyle, dpi)) {
    frame = client;
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  }
  return frame;
}

}  // namespace tarnwick
