// Start-up of the Tarnwick window on Windows: COM for the shell's chooser and suggestions, the
// common controls, the main window, and the message loop until the window is closed.
#include "win32/UMainWindow.h"  // <windows.h> first

#include <commctrl.h>

#include "platform/UProcessHeap.h"
#include "window/UFormDesign.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show) {
  using namespace tarnwick;
  KeepFreedMemoryForReuse();
  try {
    const TComApartment com;
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);

    TMainWindow window(TMainWindow::TOnDestroy::odQuit);
    ShowWindow(window.Handle(), show);
    MSG message = {};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      window.DispatchQueuedMessage(message);
    }
    return static_cast<int>(message.wParam);
  } catch (...) {
    // Only the window's creation can get here; its handlers show their own errors.
    MessageBoxW(nullptr, WidenForDisplay(DescribeCurrentError()).c_str(),
                WidenForDisplay(ApplicationTitle).c_str(), MB_OK | MB_ICONERROR);
  }
  return 1;
}
