// The console check's output on Windows: a console window is given the report's text as
// text, whatever its code page, and keeps its code pages; a file or pipe gets the text in that
// console's output code page (what `more`, `findstr`, `type` and PowerShell read it in), the
// JSON and a program without a console UTF-8.
#include "platform/UWin32Text.h"  // <windows.h> first

#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/UFileVersion.h"
#include "platform/UWin32CommandLine.h"
#include "support/UExpectedReport.h"
#include "support/URunProgram.h"
#include "support/UTempFolder.h"
#include "support/UWin32Handle.h"
#include "support/UZipWriter.h"

namespace tarnwick::test {
namespace {

// A console window of this process's own for one test (a new one: the test runner's output
// is no console), given up when the object goes. Its screen is wide enough for every line.
class TOwnConsole {
 public:
  TOwnConsole() {
    FreeConsole();
    FOpen = AllocConsole() != 0;
    if (FOpen) {
      SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
      *FScreen.Receive() =
          CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      &inheritable, OPEN_EXISTING, 0, nullptr);
      // Wine without a display makes a console that takes nothing.
      CONSOLE_SCREEN_BUFFER_INFO info;
      FOpen = SetConsoleScreenBufferSize(FScreen.Get(), COORD{Width, 50}) &&
              GetConsoleScreenBufferInfo(FScreen.Get(), &info) && info.dwSize.X == Width;
    }
  }
  TOwnConsole(const TOwnConsole&) = delete;
  TOwnConsole& operator=(const TOwnConsole&) = delete;
  ~TOwnConsole() {
    FScreen.Close();
    FreeConsole();
  }

  bool Open() const { return FOpen && FScreen.Get() != INVALID_HANDLE_VALUE; }
  // The console's output code page, as a player sets it with `chcp`: the console is this
  // test's own, so nobody else's changes.
  bool UseOutputCodePage(UINT codePage) const { return SetConsoleOutputCP(codePage) != 0; }
  HANDLE Screen() const { return FScreen.Get(); }

  // The screen's lines as UTF-8, without the spaces that fill each to the screen's width;
  // empty lines at the end left out.
  std::vector<std::string> Lines() const {
    CONSOLE_SCREEN_BUFFER_INFO info;
    GetConsoleScreenBufferInfo(FScreen.Get(), &info);
    std::vector<std::string> lines;
    for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
      std::wstring line(static_cast<std::size_t>(info.dwSize.X), L' ');
      DWORD read = 0;
      ReadConsoleOutputCharacterW(FScreen.Get(), line.data(), static_cast<DWORD>(line.size()),
                                  COORD{0, row}, &read);
      line.resize(read);
      line.erase(line.find_last_not_of(L' ') + 1);
      lines.push_back(NarrowToUtf8(line));
    }
    while (!lines.empty() && lines.back().empty()) {
      lines.pop_back();
    }
    return lines;
  }

 private:
  static constexpr SHORT Width = 300;
  bool FOpen = false;
  THandle FScreen;
};

// Runs the console check in the current folder with `arguments` (no quoting needed) and its
// standard output and error on `out` and `err`; its exit status. `flags` as CreateProcessW
// takes them (DETACHED_PROCESS: no console at all).
DWORD RunCheckProgramOn(const std::string& arguments, HANDLE out, HANDLE err, DWORD flags = 0) {
  std::wstring commandLine =
      L"\"" + WidenUtf8(TARNWICK_CHECK_PROGRAM).value() + L"\" " + WidenUtf8(arguments).value();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                      &startup, &process)) {
    return ~DWORD{0};
  }
  const THandle child(process.hProcess);
  const THandle thread(process.hThread);
  DWORD status = ~DWORD{0};
  WaitForSingleObject(child.Get(), INFINITE);
  GetExitCodeProcess(child.Get(), &status);
  return status;
}

// An installation with one loose Cyrillic name in UserMODs; the current folder is its own,
// so the report's lines are short.
class CheckProgramWin32 : public ::testing::Test {
 protected:
  CheckProgramWin32() : FCurrent(FGame.Path()) {
    FGame.WriteFile("data/data.pak", MakeZip({"GameMechanics/a"}));
    FGame.WriteFile("UserMODs/Ёлка.txt");
  }

  TTempFolder FGame;
  TCurrentFolder FCurrent;
};

TEST_F(CheckProgramWin32, AConsoleWindowShowsTheTextAndKeepsItsCodePages) {
  const TOwnConsole console;
  if (!console.Open()) {
    GTEST_SKIP() << "no console window can be made here (Wine without a display)";
  }
  const UINT output = GetConsoleOutputCP();
  const UINT input = GetConsoleCP();
  ASSERT_NE(output, CP_UTF8);  // else a change to UTF-8 could not be seen

  EXPECT_EQ(RunCheckProgramOn(".", console.Screen(), console.Screen()), 0u);
  EXPECT_EQ(RunCheckProgramOn("Нет", console.Screen(), console.Screen()), 2u);
  const std::vector<std::string> lines = console.Lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], " * Версия Torvane: Неизвестна");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[???]  .\\UserMODs\\Ёлка.txt"), lines.end());
  EXPECT_EQ(lines.end()[-2], "Проверка завершена: Файли/папки модифицирующие Torvane не найдены.");
  EXPECT_EQ(lines.back(), "tarnwick-check: cannot check 'Нет': no such folder");
  EXPECT_EQ(GetConsoleOutputCP(), output);
  EXPECT_EQ(GetConsoleCP(), input);
}

// Where a run of the check writes its standard output and error (both to the same place).
enum class TTarget { tgPipe, tgFile };

// What the check writes to a pipe or a file with `arguments`, run with `flags`.
std::string RunIntoTarget(TTarget target, const std::string& arguments, DWORD flags = 0) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  if (target == TTarget::tgPipe) {
    THandle read;
    THandle write;
    if (!CreatePipe(read.Receive(), write.Receive(), &inheritable, 1 << 20)) {
      return "(no pipe)";
    }
    SetHandleInformation(read.Get(), HANDLE_FLAG_INHERIT, 0);
    RunCheckProgramOn(arguments, write.Get(), write.Get(), flags);
    write.Close();
    while (ReadFile(read.Get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
      bytes.append(buffer, got);
    }
    return bytes;
  }
  const TTempFolder folder;
  const std::wstring path = WidenUtf8(folder.PathOf("report.txt")).value();
  {
    const THandle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable,
                                   CREATE_ALWAYS, 0, nullptr));
    RunCheckProgramOn(arguments, file.Get(), file.Get(), flags);
  }
  const THandle file(
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  while (ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
    bytes.append(buffer, got);
  }
  return bytes;
}

// Russian Windows' console code page: the report as `more`, `findstr`, `type report.txt` and
// PowerShell 5.1 show it there. A name the code page cannot hold shows as '?'; the JSON stays
// UTF-8, which every program reading it expects.
TEST_F(CheckProgramWin32, FilesAndPipesGetTheConsolesOutputCodePage) {
  FGame.WriteFile("UserMODs/日本.txt");
  const TOwnConsole console;
  if (!console.Open() || !console.UseOutputCodePage(866)) {
    GTEST_SKIP() << "no console window with code page 866 can be made here";
  }
  for (const TTarget target : {TTarget::tgPipe, TTarget::tgFile}) {
    SCOPED_TRACE(target == TTarget::tgPipe ? "a pipe" : "a file");
    const std::string report = RunIntoTarget(target, ".");
    // Ё л к а in code page 866, then a line break as Windows writes it.
    EXPECT_NE(report.find("[???]  .\\UserMODs\\\xF0\xAB\xAA\xA0.txt\r\n"), std::string::npos)
        << report;
    EXPECT_NE(report.find("[???]  .\\UserMODs\\??.txt\r\n"), std::string::npos);
    EXPECT_EQ(report.find("Ёлка"), std::string::npos);  // nothing left in UTF-8
    // Н е т: the error line in the same code page.
    EXPECT_EQ(RunIntoTarget(target, "\"Нет\""),
              "tarnwick-check: cannot check '\x8D\xA5\xE2': no such folder\r\n");
    const std::string json = RunIntoTarget(target, "--json .");
    EXPECT_NE(json.find("UserMODs\\\\Ёлка.txt"), std::string::npos) << json;
    EXPECT_NE(json.find("UserMODs\\\\日本.txt"), std::string::npos);
  }
}

// A console switched to UTF-8 (`chcp 65001`) gets UTF-8, and so does a program started without
// any console: the same bytes both ways.
TEST_F(CheckProgramWin32, AUtf8ConsoleAndNoConsoleGetUtf8) {
  const std::string detached = RunIntoTarget(TTarget::tgPipe, ".", DETACHED_PROCESS);
  EXPECT_NE(detached.find(WithPlatformLineBreaks("[???]  .\\UserMODs\\Ёлка.txt\n")),
            std::string::npos)
      << detached;
  EXPECT_TRUE(detached.ends_with(WithPlatformLineBreaks(
      "Проверка завершена: Файли/папки модифицирующие Torvane не найдены.\n")));
  const TOwnConsole console;
  if (!console.Open() || !console.UseOutputCodePage(CP_UTF8)) {
    GTEST_SKIP() << "no console window with UTF-8 can be made here";
  }
  EXPECT_EQ(RunIntoTarget(TTarget::tgPipe, "."), detached);
  EXPECT_EQ(RunIntoTarget(TTarget::tgFile, "."), detached);
}

// The version resource the build gives the program, read back by the reader that reads the
// game's executable: the project's version, its missing parts 0.
TEST(CheckProgramWin32Version, TheProgramCarriesTheProjectsVersionInFourParts) {
  std::array<std::uint16_t, 4> expected = {};
  std::string_view text = TARNWICK_VERSION_TEXT;
  for (std::uint16_t& part : expected) {
    const std::size_t dot = std::min(text.find('.'), text.size());
    part = static_cast<std::uint16_t>(std::stoi(std::string(text.substr(0, dot))));
    text.remove_prefix(std::min(dot + 1, text.size()));
    if (text.empty()) {
      break;
    }
  }
  EXPECT_EQ(ReadFileVersion(TARNWICK_CHECK_PROGRAM), expected);
}

// The system's splitter, for the rows that follow its rules.
std::vector<std::wstring> SplitBySystem(std::wstring_view line) {
  int count = 0;
  const std::wstring text(line);
  LPWSTR* split = CommandLineToArgvW(text.c_str(), &count);
  std::vector<std::wstring> arguments;
  for (int i = 1; split != nullptr && i < count; ++i) {
    arguments.emplace_back(split[i]);
  }
  LocalFree(split);
  return arguments;
}

TEST(CommandLine, SplitsByTheSystemsRulesButForAFolderTypedWithItsSeparator) {
  struct TCase {
    std::wstring_view FLine;
    std::vector<std::wstring> FArguments;
    bool FAsTheSystem;  // whether CommandLineToArgvW splits it the same
  };
  const TCase cases[] = {
      // Typed by a player: the quote closes the folder, its separator stays.
      {LR"(tarnwick-check.exe "C:\Games\Torvane\" --explain)",
       {LR"(C:\Games\Torvane\)", L"--explain"},
       false},
      {LR"("C:\Program Files\t\tarnwick-check.exe" "C:\Games\Torvane\")",
       {LR"(C:\Games\Torvane\)"},
       false},
      {L"tarnwick-check \"C:\\Torvane\\\"\t--json", {L"C:\\Torvane\\", L"--json"}, false},
      // Quoted by a program (Python's subprocess): the doubled separator is one.
      {LR"(tarnwick-check "C:\Program Files (x86)\Torvane Game\data\\")",
       {LR"(C:\Program Files (x86)\Torvane Game\data\)"},
       true},
      {LR"(tarnwick-check "C:\Torvane Game\\" --explain)",
       {LR"(C:\Torvane Game\)", L"--explain"},
       true},
      // An escaped quote, inside and outside quotes; 2n+1 and 2n backslashes before one.
      {LR"(tarnwick-check a\"b "c \"d" e\\\"f g\\\\"h i")",
       {L"a\"b", L"c \"d", L"e\\\"f", L"g\\\\h i"},
       true},
      // Not before a quote, backslashes are the path's.
      {L"tarnwick-check\t C:\\Games\\Torvane\\\\  \t", {L"C:\\Games\\Torvane\\\\"}, true},
      {L"tarnwick-check \\\\server\\share\\Torvane", {L"\\\\server\\share\\Torvane"}, true},
      // A quoted part inside an argument; a doubled quote closing a part is one quote of the
      // text, and the part goes on after the next quote; three in a row are one quote.
      {LR"(tarnwick-check "C:\Игры\My Torvane"\data --json)",
       {LR"(C:\Игры\My Torvane\data)", L"--json"},
       true},
      {LR"(tarnwick-check "a""b" c)", {L"a\"b c"}, true},
      {LR"(tarnwick-check """c""" d)", {L"\"c\"", L"d"}, true},
      {L"tarnwick-check \"\" x", {L"", L"x"}, true},
      // One backslash before a closing quote with more after it: the system's rule holds.
      {LR"(tarnwick-check "C:\a\"b c")", {L"C:\\a\"b c"}, true},
      {L"tarnwick-check \"C:\\Games",
       {L"C:\\Games"},
       true},  // an unclosed quote ends with the line
      {L"\"C:\\a b\\tarnwick-check.exe\"/?", {L"/?"}, true},
      {L"tarnwick-check", {}, true},
      {L"", {}, false},  // the system gives the program's own path
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(NarrowToUtf8(test.FLine));
    EXPECT_EQ(SplitCommandLine(test.FLine), test.FArguments);
    if (test.FAsTheSystem) {
      EXPECT_EQ(SplitBySystem(test.FLine), test.FArguments);
    }
  }
}

// As a player types them at the prompt: a quoted folder with its trailing separator and an
// option after it, and the help asked for as Windows tools ask.
TEST_F(CheckProgramWin32, TheCommandLineIsTakenAsAPlayerTypesIt) {
  const TProgramResult quoted =
      RunProgram(TARNWICK_CHECK_PROGRAM, {FGame.Path() + "\\", "--explain"});
  EXPECT_EQ(quoted.Status, 0) << quoted.Err;
  EXPECT_NE(quoted.Out.find(WithPlatformLineBreaks("[???]  " + FGame.PathOf("UserMODs/Ёлка.txt") +
                                                   "\n       ")),
            std::string::npos);
  const TProgramResult help = RunProgram(TARNWICK_CHECK_PROGRAM, {"/?"});
  EXPECT_EQ(help.Status, 0);
  EXPECT_EQ(help.Out.rfind("Usage: tarnwick-check", 0), 0u);
  const TProgramResult folder = RunProgram(TARNWICK_CHECK_PROGRAM, {"--", "/?"});
  EXPECT_EQ(folder.Status, 2);  // after "--", a folder's name
}

// A folder typed with `/` gives the report of the same folder typed with `\`: every path the
// check forms has the system's separator alone.
TEST_F(CheckProgramWin32, ForwardSlashesGiveTheSystemsSeparatorInEveryPath) {
  std::string slashed = FGame.Path();
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  const TProgramResult given = RunProgram(TARNWICK_CHECK_PROGRAM, {slashed + "/"});
  const TProgramResult native = RunProgram(TARNWICK_CHECK_PROGRAM, {FGame.Path()});
  EXPECT_EQ(given.Status, 0) << given.Err;
  EXPECT_EQ(given.Out, native.Out);
  EXPECT_NE(given.Out.find(FGame.Path() + "\\data\\data.pak"), std::string::npos) << given.Out;
  EXPECT_EQ(given.Out.find(slashed), std::string::npos);
}

// Whether the console this process is attached to shows `text` anywhere on its screen.
bool ConsoleShows(std::wstring_view text) {
  const THandle screen(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                   nullptr));
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(screen.Get(), &info)) {
    return false;
  }
  std::wstring shown(static_cast<std::size_t>(info.dwSize.X) * info.dwSize.Y, L' ');
  DWORD read = 0;
  ReadConsoleOutputCharacterW(screen.Get(), shown.data(), static_cast<DWORD>(shown.size()),
                              COORD{0, 0}, &read);
  return shown.find(text) != std::wstring::npos;
}

// What Explorer passes when the game's executable (or a shortcut to it) is dropped on the
// program, and a folder pasted with spaces around it: each checks the installation.
TEST_F(CheckProgramWin32, AFileOrSpacesAroundTheFolderStillCheckTheInstallation) {
  FGame.WriteFile("bin/VX_Game.exe");
  for (const std::string& given : {FGame.PathOf("bin/VX_Game.exe"), " \t" + FGame.Path() + "  ",
                                   FGame.PathOf("UserMODs/Ёлка.txt")}) {
    SCOPED_TRACE(given);
    const TProgramResult result = RunProgram(TARNWICK_CHECK_PROGRAM, {given});
    EXPECT_EQ(result.Status, 0) << result.Err;
    EXPECT_NE(result.Out.find(
                  WithPlatformLineBreaks("[???]  " + FGame.PathOf("UserMODs/Ёлка.txt") + "\n")),
              std::string::npos);
  }
}

// Started in a console window of its own, as Explorer starts it, the program asks for a key
// before it ends and its window closes; it ends once a key is pressed.
TEST_F(CheckProgramWin32, AConsoleWindowOfItsOwnWaitsForAKey) {
  if (!TOwnConsole().Open()) {
    GTEST_SKIP() << "no console window can be made here (Wine without a display)";
  }
  std::wstring commandLine = L"\"" + WidenUtf8(TARNWICK_CHECK_PROGRAM).value() + L"\" .";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE,
                             CREATE_NEW_CONSOLE, nullptr, nullptr, &startup, &process));
  const THandle child(process.hProcess);
  const THandle thread(process.hThread);
  FreeConsole();
  bool asked = false;
  for (int i = 0; i < 200 && !asked && WaitForSingleObject(child.Get(), 100) == WAIT_TIMEOUT; ++i) {
    if (AttachConsole(process.dwProcessId)) {
      asked = ConsoleShows(L"Press any key to close this window.");
      if (asked) {
        const THandle input(CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        0, nullptr));
        INPUT_RECORD key{};
        key.EventType = KEY_EVENT;
        key.Event.KeyEvent.bKeyDown = TRUE;
        key.Event.KeyEvent.wRepeatCount = 1;
        key.Event.KeyEvent.wVirtualKeyCode = VK_SPACE;
        key.Event.KeyEvent.uChar.UnicodeChar = L' ';
        DWORD written = 0;
        EXPECT_TRUE(WriteConsoleInputW(input.Get(), &key, 1, &written));
      }
      FreeConsole();
    }
  }
  EXPECT_TRUE(asked) << "the program did not ask for a key in its own console window";
  const bool ended = WaitForSingleObject(child.Get(), 20000) == WAIT_OBJECT_0;
  EXPECT_TRUE(ended) << "the program did not end after the key";
  if (!ended) {
    TerminateProcess(child.Get(), 99);
  }
  DWORD status = 99;
  GetExitCodeProcess(child.Get(), &status);
  EXPECT_EQ(status, 0u);
}

}  // namespace
}  // namespace tarnwick::test
