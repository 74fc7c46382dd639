#include "platform/UWin32Text.h"  // <windows.h> first

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "platform/UConsole.h"
#include "platform/UUtf8.h"
#include "platform/UWin32CommandLine.h"

namespace tarnwick {

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "the wide calls take UTF-16");

// The code page in which a file or pipe written from a console gets its text: that console's
// output code page. It is what the console's own readers take a program's bytes in: `more`,
// `findstr`, `type` and `for /f` show them in it, and Windows PowerShell decodes a program's
// output with it. A program started without a console (by a launcher or a service) has no
// such reader and writes UTF-8, and so does a console set to a code page the system cannot
// convert to.
UINT RedirectedCodePage() {
  const UINT console = GetConsoleOutputCP();
  return console == 0 || !IsValidCodePage(console) ? CP_UTF8 : console;
}

// `units` in `codePage`. Characters the code page lacks become '?', never a look-alike
// (best fit turns some letters into quotes or separators that would change what a line says).
std::string EncodeInCodePage(std::wstring_view units, UINT codePage) {
  if (units.empty()) {
    return {};
  }
  const int length = static_cast<int>(units.size());
  DWORD flags = WC_NO_BEST_FIT_CHARS;
  const char* fallback = "?";
  int size =
      WideCharToMultiByte(codePage, flags, units.data(), length, nullptr, 0, fallback, nullptr);
  if (size == 0) {  // a code page that takes neither (the stateful ones)
    flags = 0;
    fallback = nullptr;
    size = WideCharToMultiByte(codePage, 0, units.data(), length, nullptr, 0, nullptr, nullptr);
  }
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (size > 0) {
    bytes.resize(static_cast<std::size_t>(WideCharToMultiByte(
        codePage, flags, units.data(), length, bytes.data(), size, fallback, nullptr)));
  }
  return bytes;
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

// A standard stream. A console window is written in UTF-16 through WriteConsoleW: the
// C runtime would hand it bytes that the console reads in its own code page, and changing
// that code page would change the user's console beyond this program. Files and pipes get
// the text in RedirectedCodePage() through the C runtime, whose text mode writes each line
// feed as CR LF. The C runtime leaves a character device (NUL, a console) unbuffered, so
// what is written is gathered by the stream's writer first, whatever the handle.
class TWin32ConsoleStream final : public TConsoleStream {
 public:
  TWin32ConsoleStream(std::FILE* file, HANDLE handle, TStandardStream which)
      : FFile(file),
        FHandle(handle),
        FConsole(IsConsole(handle)),
        FCodePage(RedirectedCodePage()),
        FWriter([this](std::string_view text) { return WriteOut(text); },
                which == TStandardStream::ssError ? TPacedWriter::TPacing::pcAtOnce
                : FConsole                        ? TPacedWriter::TPacing::pcPaced
                                                  : TPacedWriter::TPacing::pcAtEnd) {}
  TWin32ConsoleStream(const TWin32ConsoleStream&) = delete;
  TWin32ConsoleStream& operator=(const TWin32ConsoleStream&) = delete;
  ~TWin32ConsoleStream() override {
    FWriter.Finish();  // before the decoder's rest, and while the writer's sink is here
    if (!Transcodes()) {
      return;
    }
    std::u16string rest;
    FDecoder.Finish(rest);
    if (!rest.empty()) {
      WriteUnits(rest);  // nothing is left to tell of a failure here
    }
  }

  bool IsTerminal() const override { return FConsole; }

  void KeepUtf8() override {
    if (!FConsole) {
      FCodePage = CP_UTF8;
    }
  }

  bool Write(std::string_view text) override { return FWriter.Write(text); }
  bool Flush() override { return FWriter.Flush(); }

 private:
  // Whether the text is decoded and written again as UTF-16 or in another code page.
  bool Transcodes() const { return FConsole || FCodePage != CP_UTF8; }

  // One piece from the writer, written out now.
  bool WriteOut(std::string_view text) {
    if (!Transcodes()) {
      return WriteAndFlush(FFile, text);
    }
    std::u16string units;
    FDecoder.Decode(text, units);
    return WriteUnits(units);
  }

  bool WriteUnits(std::u16string_view units) const {
    std::wstring wide;
    wide.reserve(units.size());
    for (const char16_t unit : units) {
      if (FConsole && unit == u'\n') {
        wide += L'\r';  // as the C runtime's text mode breaks lines (which files and pipes get)
      }
      wide += static_cast<wchar_t>(unit);
    }
    if (!FConsole) {
      return WriteAndFlush(FFile, EncodeInCodePage(wide, FCodePage));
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
  bool FConsole;
  UINT FCodePage;
  TUtf8Decoder FDecoder;
  TPacedWriter FWriter;  // last: it goes first, while what its sink uses is still here
};

}  // namespace

std::vector<std::wstring> SplitCommandLine(std::wstring_view commandLine) {
  const auto isBlank = [](wchar_t c) { return c == L' ' || c == L'\t'; };
  std::size_t at = 0;
  // The program's name: up to the closing quote when quoted (what follows it at once is the
  // first argument), else up to a blank. Backslashes in it are a path's.
  if (at < commandLine.size() && commandLine[at] == L'"') {
    const std::size_t close = commandLine.find(L'"', at + 1);
    at = close == std::wstring_view::npos ? commandLine.size() : close + 1;
  } else {
    while (at < commandLine.size() && !isBlank(commandLine[at])) {
      ++at;
    }
  }

  std::vector<std::wstring> arguments;
  for (;;) {
    while (at < commandLine.size() && isBlank(commandLine[at])) {
      ++at;
    }
    if (at == commandLine.size()) {
      return arguments;
    }
    std::wstring argument;
    // The quotes seen in the current run, as the system's splitter counts them: 1 inside a
    // quoted part; a third one in a row is a quote of the text.
    int quotes = 0;
    while (at < commandLine.size() && (quotes != 0 || !isBlank(commandLine[at]))) {
      if (commandLine[at] == L'\\') {
        std::size_t count = 0;
        while (at < commandLine.size() && commandLine[at] == L'\\') {
          ++count;
          ++at;
        }
        if (at == commandLine.size() || commandLine[at] != L'"') {
          argument.append(count, L'\\');  // not before a quote: a path's own
          continue;
        }
        // A quoted folder typed with its trailing separator ("C:\Games\Torvane\"), then a
        // blank or nothing: the separator is the folder's and the quote closes it. By the
        // system's rules the quote would be the text's and take the rest of the line along.
        if (quotes == 1 && count == 1 &&
            (at + 1 == commandLine.size() || isBlank(commandLine[at + 1]))) {
          argument += L'\\';
          quotes = 0;
          ++at;
          continue;
        }
        argument.append(count / 2, L'\\');
        if (count % 2 == 1) {  // an escaped quote
          argument += L'"';
          ++at;
          continue;
        }
      }
      if (commandLine[at] != L'"') {
        argument += commandLine[at++];
        continue;
      }
      for (; at < commandLine.size() && commandLine[at] == L'"'; ++at) {
        if (++quotes == 3) {
          argument += L'"';
          quotes = 0;
        }
      }
      if (quotes == 2) {
        quotes = 0;
      }
    }
    arguments.push_back(std::move(argument));
  }
}

std::vector<std::string> ConsoleArguments(int, char**) {
  // argv holds the arguments in the ANSI code page, which cannot carry every name on disk.
  std::vector<std::string> arguments;
  bool optionsEnded = false;
  for (const std::wstring& argument : SplitCommandLine(GetCommandLineW())) {
    // Windows' own tools show their help for /?.
    arguments.push_back(!optionsEnded && argument == L"/?" ? "--help" : NarrowToUtf8(argument));
    optionsEnded = optionsEnded || argument == L"--";
  }
  return arguments;
}

void HoldOwnConsoleWindow(std::string_view prompt) {
  // A console window shared with no other program (the one Explorer opened for this one)
  // closes when the program ends: the report would flash by unread.
  DWORD processes[2];
  DWORD mode = 0;
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (GetConsoleProcessList(processes, 2) != 1 || !GetConsoleMode(input, &mode) ||
      !GetConsoleMode(output, &mode)) {
    return;
  }
  const std::wstring shown = L"\r\n" + WidenForDisplay(prompt);
  DWORD written = 0;
  WriteConsoleW(output, shown.data(), static_cast<DWORD>(shown.size()), &written, nullptr);
  FlushConsoleInputBuffer(input);
  INPUT_RECORD record;
  DWORD read = 0;
  while (ReadConsoleInputW(input, &record, 1, &read) && read == 1) {
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) {
      return;
    }
  }
}

std::unique_ptr<TConsoleStream> OpenStandardStream(TStandardStream which) {
  return which == TStandardStream::ssError
             ? std::make_unique<TWin32ConsoleStream>(stderr, GetStdHandle(STD_ERROR_HANDLE), which)
             : std::make_unique<TWin32ConsoleStream>(stdout, GetStdHandle(STD_OUTPUT_HANDLE),
                                                     which);
}

}  // namespace tarnwick
