#include "platform/UWin32Text.h"  // <windows.h> first: <shellapi.h> builds on it

#include <shellapi.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "platform/UConsole.h"
#include "platform/UText.h"

namespace tarnwick {

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "the wide calls take UTF-16");

// A standard stream. A console window is written in UTF-16 through WriteConsoleW: the
// C runtime would hand it bytes that the console reads in its own code page, and changing
// that code page would change the user's console beyond this program. Files and pipes get the
// bytes through the C runtime, whose text mode writes each line feed as CR LF.
class TWin32ConsoleStream final : public TConsoleStream {
 public:
  TWin32ConsoleStream(std::FILE* file, HANDLE handle) : FFile(file), FHandle(handle) {
    DWORD mode = 0;
    FConsole = GetConsoleMode(handle, &mode) != 0;
  }
  TWin32ConsoleStream(const TWin32ConsoleStream&) = delete;
  TWin32ConsoleStream& operator=(const TWin32ConsoleStream&) = delete;
  ~TWin32ConsoleStream() override {
    std::u16string rest;
    FDecoder.Finish(rest);
    if (!rest.empty()) {
      WriteUnits(rest);  // nothing is left to tell of a failure here
    }
  }

  bool IsTerminal() const override { return FConsole; }

  bool Write(std::string_view text) override {
    if (!FConsole) {
      return WriteAndFlush(FFile, text);
    }
    std::u16string units;
    FDecoder.Decode(text, units);
    return WriteUnits(units);
  }

 private:
  bool WriteUnits(std::u16string_view units) const {
    std::wstring wide;
    wide.reserve(units.size());
    for (const char16_t unit : units) {
      if (unit == u'\n') {
        wide += L'\r';  // as the C runtime's text mode breaks lines
      }
      wide += static_cast<wchar_t>(unit);
    }
    // In pieces the console takes at once, never splitting a surrogate pair.
    constexpr std::size_t Piece = 8192;
    std::size_t done = 0;
    while (done < wide.size()) {
      std::size_t count = std::min(wide.size() - done, Piece);
      if (count < wide.size() - done && IsHighSurrogate(wide[done + count - 1])) {
        --count;
      }
      DWORD written = 0;
      if (!WriteConsoleW(FHandle, wide.data() + done, static_cast<DWORD>(count), &written,
                         nullptr) ||
          written == 0) {
        return false;
      }
      done += written;
    }
    return true;
  }

  std::FILE* FFile;
  HANDLE FHandle;
  bool FConsole = false;
  TUtf8Decoder FDecoder;
};

}  // namespace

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

std::unique_ptr<TConsoleStream> OpenStandardStream(TStandardStream which) {
  return which == TStandardStream::ssError
             ? std::make_unique<TWin32ConsoleStream>(stderr, GetStdHandle(STD_ERROR_HANDLE))
             : std::make_unique<TWin32ConsoleStream>(stdout, GetStdHandle(STD_OUTPUT_HANDLE));
}

}  // namespace tarnwick
