#include "platform/UWin32Text.h"  // <windows.h> first: <shellapi.h> builds on it

#include <shellapi.h>

#include <memory>
#include <string_view>

#include "platform/UConsole.h"

namespace tarnwick {

std::vector<std::string> ConsoleArguments(int, char**) {
  // argv holds the arguments in the ANSI code page, which cannot carry every name on disk.
  int count = 0;
  const std::unique_ptr<LPWSTR, decltype(&LocalFree)> wide(
      CommandLineToArgvW(GetCommandLineW(), &count), &LocalFree);
  std::vector<std::string> arguments;
  if (!wide) {
    return arguments;
  }
  for (int i = 1; i < count; ++i) {
    std::wstring_view argument = wide.get()[i];
    // The command line's rules turn the `\"` of a quoted folder typed with its trailing
    // separator ("C:\Games\Torvane\") into a quote. No path or option holds a quote.
    if (argument.ends_with(L'"')) {
      argument.remove_suffix(1);
    }
    arguments.push_back(NarrowToUtf8(argument));
  }
  return arguments;
}

void PrepareConsoleForUtf8() {
  SetConsoleOutputCP(CP_UTF8);
}

bool IsTerminal(std::FILE* stream) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE),
                        &mode) != 0;
}

}  // namespace tarnwick
