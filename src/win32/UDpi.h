// The DPI a window is drawn at and the frame around a client area at a DPI, on every Windows
// from 7 on. Windows 10 (1607) answers both for each window; 8.1 knows each monitor's DPI but
// not the frame for it; 7 and 8 know one DPI for the whole system. The newer functions are
// looked up when the program runs, so that it starts where they are missing.
#pragma once

#include "platform/UWin32Text.h"  // <windows.h>, lean

namespace tarnwick {

// The DPI functions newer than Windows 7; null where the system lacks one.
struct TDpiFunctions {
  using TGetDpiForWindow = UINT(WINAPI*)(HWND window);
  using TAdjustWindowRectExForDpi = BOOL(WINAPI*)(RECT* rect, DWORD style, BOOL menu, DWORD exStyle,
                                                  UINT dpi);
  // The type argument is MONITOR_DPI_TYPE: 0, the effective DPI.
  using TGetDpiForMonitor = HRESULT(WINAPI*)(HMONITOR monitor, int type, UINT* x, UINT* y);

  TGetDpiForWindow GetDpiForWindow = nullptr;                    // Windows 10 1607
  TAdjustWindowRectExForDpi AdjustWindowRectExForDpi = nullptr;  // Windows 10 1607
  TGetDpiForMonitor GetDpiForMonitor = nullptr;                  // Windows 8.1, shcore.dll
};

// Those the running system has, looked up once.
const TDpiFunctions& SystemDpiFunctions();

// The DPI `window` is drawn at: its own where the system tells it, else its monitor's, else
// the system's (the screen's logical pixels per inch). Never below 96.
UINT WindowDpi(HWND window, const TDpiFunctions& functions);

// The window rectangle around `client` for a window of these styles (without a menu) at
// `dpi`. Where the system cannot measure a frame for a DPI, it is measured at the system's,
// the only one a window there is drawn at but on 8.1.
RECT FrameForClient(RECT client, DWORD style, DWORD exStyle, UINT dpi,
                    const TDpiFunctions& functions);

}  // namespace tarnwick
