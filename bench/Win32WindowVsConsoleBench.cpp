// window-vs-console-bench.exe FOLDER [ROUNDS]: the Windows window's whole checks of the
// installation in FOLDER against the console check's, in one run (under Wine on Linux, as
// scripts/bench-windows does it). Each round runs, in turn:
//   - the console program tarnwick-check.exe on FOLDER, its output to a temporary file (a
//     player's redirection; the null device is written a byte at a time, which says nothing);
//   - the window: shown, the folder in its edit, a click on its Check button, its closing
//     box noted rather than shown.
// One untimed round first warms the file cache; the medians and the window's ratio to the
// console program follow. Build in Release.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "UTimings.h"
#include "win32/UMainWindow.h"

#include <commctrl.h>

namespace {

using namespace tarnwick;
using bench::ReportTimings;
using TClock = std::chrono::steady_clock;

// The window, its closing box noted instead of shown.
class TBenchWindow final : public TMainWindow {
 public:
  int FBoxes = 0;

 protected:
  void PresentMessageBox(const std::wstring&, const std::wstring&, UINT) override { ++FBoxes; }
};

double MsSince(TClock::time_point start) {
  return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

struct THandleCloser {
  void operator()(HANDLE handle) const noexcept { CloseHandle(handle); }
};
using TKernelHandle = std::unique_ptr<void, THandleCloser>;

double ConsoleProgramMs(const std::wstring& folder) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  wchar_t folderForTemporary[MAX_PATH + 1] = {};
  wchar_t report[MAX_PATH + 1] = {};
  if (GetTempPathW(MAX_PATH + 1, folderForTemporary) == 0 ||
      GetTempFileNameW(folderForTemporary, L"twk", 0, report) == 0) {
    throw std::runtime_error("no temporary file for the console program's report");
  }
  const TKernelHandle output(
      CreateFileW(report, GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  if (output.get() == INVALID_HANDLE_VALUE) {
    throw std::runtime_error("the console program's report file could not be made");
  }
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = output.get();
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  std::wstring command =
      L"\"" + WidenForDisplay(TARNWICK_CHECK_PROGRAM) + L"\" \"" + folder + L"\"";
  PROCESS_INFORMATION process = {};
  const auto start = TClock::now();
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    throw std::runtime_error("tarnwick-check.exe could not be started");
  }
  const TKernelHandle processHandle(process.hProcess);
  const TKernelHandle threadHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  const double ms = MsSince(start);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  if (status > 1) {
    throw std::runtime_error("tarnwick-check.exe failed on the folder");
  }
  return ms;
}

double WindowMs(TBenchWindow& window, const std::wstring& folder) {
  window.FolderEdit().SetText(folder);
  const auto start = TClock::now();
  SendMessageW(window.Button(), BM_CLICK, 0, 0);
  return MsSince(start);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "Usage: window-vs-console-bench FOLDER [ROUNDS]\n");
    return 2;
  }
  try {
    const TComApartment com;
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    const std::wstring folder = argv[1];
    const int rounds = argc == 3 ? std::max(1, _wtoi(argv[2])) : 5;

    TBenchWindow window;
    ShowWindow(window.Handle(), SW_SHOWNOACTIVATE);
    UpdateWindow(window.Handle());
    std::vector<double> program, shown;
    for (int round = 0; round <= rounds; ++round) {
      const double programMs = ConsoleProgramMs(folder);
      const double windowMs = WindowMs(window, folder);
      std::printf("round %d: console program %.1f ms, window %.1f ms%s\n", round, programMs,
                  windowMs, round == 0 ? " (warming the cache, not counted)" : "");
      std::fflush(stdout);
      if (round > 0) {  // round 0 warms the file cache
        program.push_back(programMs);
        shown.push_back(windowMs);
      }
    }
    std::printf("%s: %ld memo lines, %d rounds, %d boxes\n", NarrowToUtf8(folder).c_str(),
                static_cast<long>(SendMessageW(window.Memo(), EM_GETLINECOUNT, 0, 0)), rounds,
                window.FBoxes);
    ReportTimings("console program", program);
    ReportTimings("window", shown);
    std::printf("window / console program: %.2fx (to stay within 2x)\n",
                bench::Median(shown) / bench::Median(program));
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "window-vs-console-bench: %s\n", error.what());
    return 1;
  }
}
