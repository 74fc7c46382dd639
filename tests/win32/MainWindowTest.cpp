// The Windows window driven with messages: its run against the console check's, the folder
// normalisation through the edit and a click, its controls around a run, a close during a
// run, the prefill from the registry, and its layout at two DPIs.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "UWindowTestSupport.h"
#include "support/UGameKeysWin32.h"
#include "support/URunProgram.h"
#include "support/UTempFolder.h"

#include <commctrl.h>  // after <windows.h>, which the window's header includes

namespace tarnwick::test {
namespace {

const std::string RunCaption = "Проверка завершена";
const std::string FoundText = "Найдены файли/папки модифицирующие Torvane (см. логи).";
const std::string NotFoundText = "Файли/папки модифицирующие Torvane не найдены.";

bool IsEnabled(HWND control) {
  return IsWindowEnabled(control) != FALSE;
}

bool TakesDrops(HWND control) {
  return (GetWindowLongPtrW(control, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0;
}

// The memo after a run is the banner and then exactly the lines the console check prints for
// the same folder, all but its closing box line, which names the box the window showed.
TEST(MainWindow, RunShowsTheConsoleReportAfterTheBanner) {
  TTempFolder stockOnly;
  WriteStockInstallation(stockOnly);
  for (int i = 0; i < 200; ++i) {  // more lines than the memo shows at once
    stockOnly.WriteFile("UserMODs/заметка" + std::to_string(i) + ".txt");
  }
  for (const std::string& folder : {SampleInstallation(), stockOnly.Path()}) {
    SCOPED_TRACE(folder);
    const TProgramResult console = RunProgram(TARNWICK_CHECK_PROGRAM, {folder});
    ASSERT_TRUE(console.Status == 0 || console.Status == 1) << console.Err;
    const std::string& printed = console.Out;
    ASSERT_TRUE(printed.ends_with(ProgramLineBreak));
    const std::size_t boxLine =
        printed.rfind(ProgramLineBreak, printed.size() - ProgramLineBreak.size() - 1) +
        ProgramLineBreak.size();

    TTestWindow window;
    window.RunOn(folder);

    EXPECT_EQ(window.MemoText(), window.Banner() + printed.substr(0, boxLine));
    const bool found = console.Status == 1;
    const TShownBox box{found ? FoundText : NotFoundText, RunCaption,
                        found ? UINT{MB_ICONERROR} : UINT{MB_ICONINFORMATION}};
    EXPECT_EQ(window.FBoxes, std::vector<TShownBox>{box});
    EXPECT_EQ(printed.substr(boxLine),
              box.Caption + ": " + box.Text + std::string(ProgramLineBreak));
    // The newest line is in view.
    const HWND memo = window.Memo();
    const LRESULT lines = SendMessageW(memo, EM_GETLINECOUNT, 0, 0);
    RECT client;
    GetClientRect(memo, &client);
    const LRESULT lastShown =
        SendMessageW(memo, EM_CHARFROMPOS, 0, MAKELPARAM(2, client.bottom - 2));
    EXPECT_GE(HIWORD(lastShown), std::min<LRESULT>(lines - 2, 0xFFFF - 1));
  }
}

// The status bar under the memo's caret, moved by the program, a click or a key: on each
// verdict line the line the explained console check prints under it, on every other line
// nothing; a new run empties it.
TEST(MainWindow, StatusBarShowsTheExplanationOfTheVerdictUnderTheCaret) {
  const std::string folder = SampleInstallation();
  const TProgramResult console = RunProgram(TARNWICK_CHECK_PROGRAM, {"--explain", folder});
  ASSERT_EQ(console.Status, 1) << console.Err;
  std::map<std::string, std::string> explanations;  // each verdict line's explanation
  std::vector<std::string> printed;
  for (std::size_t start = 0, end = console.Out.find(ProgramLineBreak); end != std::string::npos;
       start = end + ProgramLineBreak.size(), end = console.Out.find(ProgramLineBreak, start)) {
    printed.push_back(console.Out.substr(start, end - start));
  }
  for (std::size_t i = 0; i + 1 < printed.size(); ++i) {
    if (printed[i].starts_with("[!!!]  ") || printed[i].starts_with("[???]  ")) {
      explanations.emplace(printed[i], printed[i + 1].substr(7));
    }
  }
  ASSERT_FALSE(explanations.empty());

  TTestWindow window;
  window.RunOn(folder);
  const HWND memo = window.Memo();
  const auto lineText = [memo](LRESULT line) {
    std::wstring text(4096, L'\0');
    text[0] = static_cast<wchar_t>(text.size());
    const LRESULT length = SendMessageW(memo, EM_GETLINE, static_cast<WPARAM>(line),
                                        reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    return NarrowToUtf8(text);
  };
  const auto expectedOn = [&](LRESULT line) {
    const auto found = explanations.find(lineText(line));
    return found == explanations.end() ? std::string() : found->second;
  };
  const LRESULT lines = SendMessageW(memo, EM_GETLINECOUNT, 0, 0);
  std::size_t verdicts = 0;
  LRESULT firstVerdict = -1;
  for (LRESULT line = 0; line < lines; ++line) {
    SCOPED_TRACE(lineText(line));
    const LRESULT start = SendMessageW(memo, EM_LINEINDEX, static_cast<WPARAM>(line), 0);
    SendMessageW(memo, EM_SETSEL, static_cast<WPARAM>(start + 1), start + 1);
    const std::string expected = expectedOn(line);
    if (!expected.empty()) {
      ++verdicts;
      firstVerdict = firstVerdict < 0 ? line : firstVerdict;
    }
    EXPECT_EQ(ReadText(window.StatusBar()), expected);
  }
  EXPECT_EQ(verdicts, explanations.size());
  ASSERT_GE(firstVerdict, 0);

  // A click on the first verdict line, then the key down to the next line.
  SendMessageW(memo, EM_SETSEL, 0, 0);
  SendMessageW(memo, EM_SCROLLCARET, 0, 0);
  EXPECT_EQ(ReadText(window.StatusBar()), "");
  const LRESULT at = SendMessageW(
      memo, EM_POSFROMCHAR,
      static_cast<WPARAM>(SendMessageW(memo, EM_LINEINDEX, static_cast<WPARAM>(firstVerdict), 0)) +
          2,
      0);
  const LPARAM point = MAKELPARAM(LOWORD(at) + 2, HIWORD(at) + 2);
  SendMessageW(memo, WM_LBUTTONDOWN, MK_LBUTTON, point);
  SendMessageW(memo, WM_LBUTTONUP, 0, point);
  EXPECT_EQ(ReadText(window.StatusBar()), expectedOn(firstVerdict));
  SendMessageW(memo, WM_KEYDOWN, VK_DOWN, 0);
  SendMessageW(memo, WM_KEYUP, VK_DOWN, 0);
  EXPECT_EQ(ReadText(window.StatusBar()), expectedOn(firstVerdict + 1));

  // A new run starts from the banner with an empty status bar.
  SendMessageW(memo, WM_LBUTTONDOWN, MK_LBUTTON, point);
  SendMessageW(memo, WM_LBUTTONUP, 0, point);
  ASSERT_NE(ReadText(window.StatusBar()), "");
  window.RunOn(folder + "/nope");
  EXPECT_EQ(ReadText(window.StatusBar()), "");
}

// The Check button runs on the edit's text with one trailing separator and one known
// subfolder removed, `/` a separator as well as `\`: each of these runs exactly as the
// installation folder itself does.
TEST(MainWindow, ButtonRunsOnTheNormalisedFolder) {
  const std::string root = SampleInstallation();
  TTestWindow reference;
  reference.RunOn(root);
  for (const std::string& typed : {root + "\\", root + "\\data\\", root + "\\USERMODS",
                                   root + "\\bin\\", root + "/", root + "/data/", root + "/Maps"}) {
    SCOPED_TRACE(typed);
    TTestWindow window;
    window.RunOn(typed);
    EXPECT_EQ(window.MemoText(), reference.MemoText());
    EXPECT_EQ(window.EditText(), typed);  // the edit keeps what was typed
  }
  TTestWindow twice;  // two runs in a row: the second starts from the banner again
  twice.RunOn(root);
  twice.RunOn(root);
  EXPECT_EQ(twice.MemoText(), reference.MemoText());
}

// The window's controls follow the session's running state (how every kind of end gives
// them back is the session's test): the edit (with its button and drops) and the Check button
// are disabled while a run goes on and enabled after it, also after one that fails; an error
// that leaves a run is shown in the window's own box.
TEST(MainWindow, ControlsAreDisabledWhileARunGoesOn) {
  struct TCase {
    const char* FName;
    bool FMemoResetFails;
    TShownBox FBox;
  };
  const std::vector<TCase> cases = {
      {"a whole run", false, {FoundText, RunCaption, MB_ICONERROR}},
      {"the memo cannot be reset", true, {"memo unavailable", "Tarnwick", MB_ICONERROR}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.FName);
    TTestWindow window;
    const HWND edit = window.FolderEdit().Handle();
    bool disabledThroughout = true;
    window.FOnEvents = [&] {
      disabledThroughout = disabledThroughout && !IsEnabled(edit) &&
                           !IsEnabled(window.FolderEdit().BrowseButton()) && !TakesDrops(edit) &&
                           !IsEnabled(window.Button());
    };
    window.FBeforeReplace = [&] {
      if (test.FMemoResetFails) {
        throw std::runtime_error("memo unavailable");
      }
    };

    window.RunOn(SampleInstallation());

    EXPECT_TRUE(disabledThroughout);
    EXPECT_TRUE(IsEnabled(edit));
    EXPECT_TRUE(IsEnabled(window.FolderEdit().BrowseButton()));
    EXPECT_TRUE(TakesDrops(edit));
    EXPECT_TRUE(IsEnabled(window.Button()));
    EXPECT_EQ(window.FBoxes, std::vector<TShownBox>{test.FBox});
  }
}

// Closing the window during a run is only noted: the run goes on to its box over the window,
// then the window closes.
TEST(MainWindow, CloseDuringARunWaitsForTheRunAndItsBox) {
  TTestWindow window;
  const HWND handle = window.Handle();
  std::vector<std::string> events;
  window.FOnEvents = [&] {
    if (events.empty()) {
      PostMessageW(handle, WM_CLOSE, 0, 0);
      events.push_back("close asked");
    }
  };
  window.FOnBox = [&](const TShownBox&) {
    events.push_back(IsWindowVisible(handle) ? "box over the window" : "box without the window");
  };

  window.RunOn(SampleInstallation());

  EXPECT_EQ(events, (std::vector<std::string>{"close asked", "box over the window"}));
  EXPECT_FALSE(IsWindow(handle));
  EXPECT_EQ(window.Handle(), nullptr);
}

// The prefill comes from the registry: the campaign file type's open command first, then the
// executable's App Paths entry, 32-bit view first.
TEST(MainWindow, PrefillsTheFolderFromTheRegistry) {
  TTempFolder place;
  const std::string torvane = place.MakeFolder("Игры/Torvane");
  const std::string other = place.MakeFolder("Other");
  place.MakeFolder("Игры/Torvane/bin");
  place.MakeFolder("Other/bin");
  struct TWrite {
    TGameKeyPlace FPlace;
    std::string FValue;
  };
  struct TCase {
    const char* FName;
    std::vector<TWrite> FWrites;
    std::string FExpected;
  };
  const std::vector<TCase> cases = {
      {"App Paths, 32-bit view", {{TGameKeyPlace::gkAppPaths32, torvane + "\\bin"}}, torvane},
      {"App Paths in both views: the 32-bit one first",
       {{TGameKeyPlace::gkAppPaths64, other + "\\bin"},
        {TGameKeyPlace::gkAppPaths32, torvane + "\\bin"}},
       torvane},
      {"the file type before App Paths",
       {{TGameKeyPlace::gkAppPaths32, torvane + "\\bin"},
        {TGameKeyPlace::gkFileType, other + "\\bin\\VX_Game.exe %1"}},
       other},
      {"neither", {}, ""},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.FName);
    const TGameKeys keys;
    for (const TWrite& write : test.FWrites) {
      keys.Write(write.FPlace, write.FValue);
    }
    TTestWindow window;
    EXPECT_EQ(window.EditText(), test.FExpected);
    EXPECT_EQ(window.MemoText(), window.Banner());
    EXPECT_TRUE(window.FBoxes.empty());
  }
}

// Each control's place for the window's client size at `dpi`, following its anchors.
void ExpectLayout(TTestWindow& window, UINT dpi) {
  const SIZE client = ClientSize(window.Handle());
  SCOPED_TRACE(std::to_string(client.cx) + "x" + std::to_string(client.cy) + " at " +
               std::to_string(dpi) + " DPI");
  const auto s = [dpi](int design) { return MulDiv(design, static_cast<int>(dpi), 96); };
  const int right = client.cx - s(767);  // how far the right edge has moved from the design
  const int bottom = client.cy - s(483);
  const RECT label = ChildPlace(window.Label());
  EXPECT_EQ(label.left, s(8));
  EXPECT_EQ(label.top, s(10));
  EXPECT_GE(label.right, s(8) + s(165));
  EXPECT_EQ(label.bottom, s(10) + s(13));
  EXPECT_EQ(ChildPlace(window.FolderEdit().Handle()),
            (RECT{s(8), s(29), std::max(s(8), s(8) + s(670) + right), s(29) + s(21)}));
  EXPECT_EQ(ChildPlace(window.Button()),
            (RECT{s(684) + right, s(27), s(684) + s(75) + right, s(27) + s(25)}));
  EXPECT_EQ(ChildPlace(window.Memo()), (RECT{s(8), s(56), std::max(s(8), s(8) + s(751) + right),
                                             std::max(s(56), s(56) + s(402) + bottom)}));
  const RECT status = ChildPlace(window.StatusBar());
  EXPECT_EQ(status.left, 0);
  EXPECT_EQ(status.right, client.cx);
  EXPECT_EQ(status.bottom, client.cy);
  // The browse button sits inside the edit's frame, at its right end.
  RECT inside;
  GetClientRect(window.FolderEdit().Handle(), &inside);
  MapWindowPoints(window.FolderEdit().Handle(), window.Handle(), reinterpret_cast<POINT*>(&inside),
                  2);
  const RECT browse = ChildPlace(window.FolderEdit().BrowseButton());
  EXPECT_EQ(browse.right, inside.right);
  EXPECT_EQ(browse.top, inside.top);
  EXPECT_EQ(browse.bottom, inside.bottom);
  // The fonts at their heights for the DPI.
  LOGFONTW font = {};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(window.Button(), WM_GETFONT, 0, 0)), sizeof font,
             &font);
  EXPECT_EQ(font.lfHeight, -s(11));
  EXPECT_EQ(std::wstring(font.lfFaceName), L"Tahoma");
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(window.Memo(), WM_GETFONT, 0, 0)), sizeof font,
             &font);
  EXPECT_EQ(font.lfHeight, -s(12));
  EXPECT_EQ(font.lfCharSet, RUSSIAN_CHARSET);
}

void ResizeClient(HWND window, int width, int height) {
  RECT frame;
  RECT client;
  GetWindowRect(window, &frame);
  GetClientRect(window, &client);
  SetWindowPos(window, nullptr, 0, 0, width + (frame.right - frame.left) - client.right,
               height + (frame.bottom - frame.top) - client.bottom,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

TEST(MainWindow, ControlsKeepTheirPlacesAndAnchorsAtEachDpi) {
  TTestWindow window;
  ASSERT_EQ(window.Dpi(), 96u);
  EXPECT_EQ(ReadText(window.Handle()), "Tarnwick");
  EXPECT_EQ(ReadText(window.Label()), "&Папка с установленными Torvane");  // Alt+П
  EXPECT_EQ(ReadText(window.Button()), "П&роверка");                       // Alt+р
  const SIZE design = ClientSize(window.Handle());
  EXPECT_EQ(design.cx, 767);
  EXPECT_EQ(design.cy, 483);
  // Centred on the work area.
  RECT frame;
  RECT work;
  GetWindowRect(window.Handle(), &frame);
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_LE(std::abs((frame.left + frame.right) - (work.left + work.right)), 1);
  EXPECT_LE(std::abs((frame.top + frame.bottom) - (work.top + work.bottom)), 1);
  // A report of hundreds of thousands of lines fits.
  EXPECT_GE(SendMessageW(window.Memo(), EM_GETLIMITTEXT, 0, 0), 0x7FFFFFFE);
  ExpectLayout(window, 96);
  for (const SIZE size : {SIZE{1000, 700}, SIZE{400, 120}, SIZE{767, 483}}) {
    ResizeClient(window.Handle(), size.cx, size.cy);
    ExpectLayout(window, 96);
  }

  // Moved to a monitor at 150 %: the system suggests the frame for the new DPI.
  RECT suggested =
      FrameForClient({0, 0, MulDiv(767, 144, 96), MulDiv(483, 144, 96)}, WS_OVERLAPPEDWINDOW,
                     WS_EX_CONTROLPARENT, 144, SystemDpiFunctions());
  OffsetRect(&suggested, 20 - suggested.left, 20 - suggested.top);
  SendMessageW(window.Handle(), WM_DPICHANGED, MAKEWPARAM(144, 144),
               reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(window.Dpi(), 144u);
  ExpectLayout(window, 144);
  ResizeClient(window.Handle(), 1400, 900);
  ExpectLayout(window, 144);
}

// The DPI functions of older systems: each as a system would answer.
// (Below 130 DPI: the window at the design size must fit on the test's screen.)
UINT WINAPI WindowAt120(HWND) {
  return 120;
}
HRESULT WINAPI MonitorAt108(HMONITOR, int type, UINT* x, UINT* y) {
  *x = *y = type == 0 ? 108 : 96;
  return S_OK;
}
HRESULT WINAPI MonitorFails(HMONITOR, int, UINT*, UINT*) {
  return E_FAIL;
}

// Windows 7 and 8 lack the functions that give a window's or a monitor's DPI and the frame for
// a DPI; 8.1 has the monitor's only. The window opens at the DPI the system can tell, with its
// client area at the design size for it, and lays out its controls for it.
TEST(MainWindow, OpensAtTheDpiOlderSystemsCanTell) {
  const HDC screen = GetDC(nullptr);
  const UINT systemDpi = static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSY));
  ReleaseDC(nullptr, screen);
  struct TCase {
    const char* FSystem;
    TDpiFunctions FFunctions;
    UINT FDpi;
  };
  const TCase cases[] = {
      {"Windows 7 and 8", {}, systemDpi},
      {"Windows 8.1", {nullptr, nullptr, MonitorAt108}, 108},
      {"Windows 8.1, the monitor unknown", {nullptr, nullptr, MonitorFails}, systemDpi},
      {"a window's own DPI without its frame", {WindowAt120, nullptr, nullptr}, 120},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.FSystem);
    TTestWindow window(test.FFunctions);
    EXPECT_EQ(window.Dpi(), test.FDpi);
    const SIZE client = ClientSize(window.Handle());
    EXPECT_EQ(client.cx, MulDiv(767, static_cast<int>(test.FDpi), 96));
    EXPECT_EQ(client.cy, MulDiv(483, static_cast<int>(test.FDpi), 96));
    ExpectLayout(window, test.FDpi);
  }
}

TEST(MainWindow, OpensWithinTheWorkArea) {
  struct TCase {
    RECT FWork;
    RECT FFrame;
    RECT FPlace;
  };
  const TCase cases[] = {
      {{0, 0, 1920, 1040}, {-8, -31, 775, 490}, {568, 259, 1351, 780}},  // centred
      // Larger than the work area (150 % on 1366 x 728): the title bar and edges stay on it.
      {{0, 0, 1366, 728}, {-12, -45, 1400, 768}, {0, 0, 1366, 728}},
      {{0, 0, 1366, 728}, {0, 0, 1175, 800}, {95, 0, 1270, 728}},
      // A monitor left of and above the primary one, its task bar at the top.
      {{-1280, -984, 0, -40}, {0, 0, 1200, 1000}, {-1240, -984, -40, -40}},
  };
  for (const TCase& test : cases) {
    EXPECT_EQ(PlaceInWorkArea(test.FWork, test.FFrame), test.FPlace);
  }
}

UINT WINAPI WindowAt192(HWND) {
  return 192;
}

// At 200 % the design size is larger than the tests' screen (TestScreenSize, theirs on every
// run): the window still opens on it whole, with every control laid out for the client area
// it got.
TEST(MainWindow, AtAHighDpiOpensWithinItsMonitorsWorkArea) {
  const TDpiFunctions at192 = {WindowAt192, nullptr, nullptr};
  TTestWindow window(at192);
  ASSERT_EQ(window.Dpi(), 192u);
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(window.Handle(), MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT& work = monitor.rcWork;
  RECT frame;
  GetWindowRect(window.Handle(), &frame);
  ASSERT_GT(MulDiv(483, 192, 96), work.bottom - work.top) << "the screen is not small enough";
  EXPECT_GE(frame.left, work.left);
  EXPECT_GE(frame.top, work.top);
  EXPECT_LE(frame.right, work.right);
  EXPECT_LE(frame.bottom, work.bottom);
  ExpectLayout(window, 192);
}

// However small the window is made, every control still shows, none over another.
TEST(MainWindow, ShrinksNoFurtherThanEveryControlShows) {
  TTestWindow window;
  for (const UINT dpi : {96u, 144u}) {
    if (dpi != window.Dpi()) {
      RECT suggested;
      GetWindowRect(window.Handle(), &suggested);
      SendMessageW(window.Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                   reinterpret_cast<LPARAM>(&suggested));
    }
    SCOPED_TRACE(dpi);
    ResizeClient(window.Handle(), 10, 10);
    const SIZE client = ClientSize(window.Handle());
    EXPECT_GE(client.cx, MulDiv(300, static_cast<int>(dpi), 96));
    EXPECT_GE(client.cy, MulDiv(150, static_cast<int>(dpi), 96));
    const RECT label = ChildPlace(window.Label());
    const RECT edit = ChildPlace(window.FolderEdit().Handle());
    const RECT button = ChildPlace(window.Button());
    const RECT memo = ChildPlace(window.Memo());
    const RECT status = ChildPlace(window.StatusBar());
    EXPECT_LE(label.bottom, edit.top);
    EXPECT_GE(edit.right - edit.left, MulDiv(150, static_cast<int>(dpi), 96));
    EXPECT_LE(edit.right, button.left);
    EXPECT_LE(button.right, client.cx);
    EXPECT_LE(std::max(edit.bottom, button.bottom), memo.top);
    EXPECT_GE(memo.bottom - memo.top, MulDiv(60, static_cast<int>(dpi), 96));
    EXPECT_LE(memo.bottom, status.top);
    ExpectLayout(window, dpi);
  }
}

// Alt with a letter as the system's keyboard sends it to the control that has the focus,
// through the window's own message handling.
void PressAltWith(TTestWindow& window, wchar_t letter) {
  MSG message = {GetFocus(), WM_SYSCHAR, letter, LPARAM{1} << 29, 0, {}};
  window.DispatchQueuedMessage(message);
}

// The keyboard reaches every control: Tab in the order the window's layout gives, the
// underlined letters of the label (to the folder edit) and of the Check button (a run), and
// the focus is where it was after a run and after switching to another window and back.
// The name screen readers give a control without text of its own, found as MSAA finds it:
// the static control before it in the z order, passing controls that begin no group; the
// mnemonic's '&' left out. Empty when there is none.
std::string LabelName(HWND control) {
  for (HWND previous = GetWindow(control, GW_HWNDPREV); previous != nullptr;
       previous = GetWindow(previous, GW_HWNDPREV)) {
    wchar_t className[16] = {};
    GetClassNameW(previous, className, 16);
    if (lstrcmpiW(className, L"STATIC") == 0) {
      std::string name = ReadText(previous);
      std::erase(name, '&');
      return name;
    }
    const auto style = static_cast<DWORD>(GetWindowLongW(previous, GWL_STYLE));
    if ((style & (WS_GROUP | WS_TABSTOP)) == (WS_GROUP | WS_TABSTOP)) {
      break;
    }
  }
  return {};
}

// What screen readers build each control's name from (Wine has no service that would read the
// names back): a label before the edit and the memo, and on each button a text of its own.
TEST(MainWindow, ScreenReadersFindANameForEveryControl) {
  TTestWindow window;
  const HWND browse = window.FolderEdit().BrowseButton();
  EXPECT_EQ(LabelName(window.FolderEdit().Handle()), "Папка с установленными Torvane");
  EXPECT_EQ(LabelName(window.Memo()), "Отчёт проверки");
  EXPECT_EQ(ReadText(window.Button()), "П&роверка");
  EXPECT_EQ(ReadText(browse), "Выбрать папку");
  // The button shows "...", not its name: it is drawn by the window, in place of the system.
  NMCUSTOMDRAW draw = {};
  draw.hdr = {browse, 0, static_cast<UINT>(NM_CUSTOMDRAW)};
  draw.dwDrawStage = CDDS_PREPAINT;
  const HDC screen = GetDC(browse);
  draw.hdc = screen;
  GetClientRect(browse, &draw.rc);
  EXPECT_EQ(SendMessageW(window.Handle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&draw)),
            CDRF_SKIPDEFAULT);
  ReleaseDC(browse, screen);
  // The memo's label is there for screen readers only: of no size, and no tab stop.
  const HWND memoLabel = window.MemoLabel();
  RECT place;
  GetWindowRect(memoLabel, &place);
  EXPECT_TRUE(IsRectEmpty(&place));
  EXPECT_NE(GetWindowLongW(memoLabel, GWL_STYLE) & WS_VISIBLE, 0);
  EXPECT_EQ(GetWindowLongW(memoLabel, GWL_STYLE) & WS_TABSTOP, 0);
}

// A key pressed with the control that has the focus, through the window's own message
// handling: the key down, and what the active layout makes of it (WM_CHAR, WM_SYSCHAR).
void PressKey(TTestWindow& window, UINT virtualKey, bool alt = false) {
  const UINT scanCode = MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC);
  const LPARAM keyData = 1 | (static_cast<LPARAM>(scanCode) << 16) | (alt ? LPARAM{1} << 29 : 0);
  MSG down = {GetFocus(), alt ? UINT{WM_SYSKEYDOWN} : UINT{WM_KEYDOWN}, virtualKey, keyData, 0, {}};
  window.DispatchQueuedMessage(down);
  MSG queued;
  while (PeekMessageW(&queued, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    window.DispatchQueuedMessage(queued);
  }
}

// The key state as if Shift were held, for as long as the object lives.
class THeldShift {
 public:
  THeldShift() {
    GetKeyboardState(FSaved);
    BYTE held[256];
    std::copy(std::begin(FSaved), std::end(FSaved), held);
    held[VK_SHIFT] = 0x80;
    SetKeyboardState(held);
  }
  THeldShift(const THeldShift&) = delete;
  THeldShift& operator=(const THeldShift&) = delete;
  ~THeldShift() { SetKeyboardState(FSaved); }

 private:
  BYTE FSaved[256] = {};
};

TEST(MainWindow, KeyboardReachesEveryControlAndKeepsItsFocus) {
  TTestWindow window;
  SetForegroundWindow(window.Handle());
  SetActiveWindow(window.Handle());
  const HWND edit = window.FolderEdit().Handle();
  const HWND browse = window.FolderEdit().BrowseButton();
  ASSERT_EQ(GetFocus(), edit);
  // Tab in the order the controls show, the browse button right after the edit it sits in.
  const HWND order[] = {edit, browse, window.Memo(), window.Button()};
  for (std::size_t i = 0; i < std::size(order); ++i) {
    SetFocus(order[i]);
    PressKey(window, VK_TAB);
    EXPECT_EQ(GetFocus(), order[(i + 1) % std::size(order)]) << i;
    const THeldShift shift;
    SetFocus(order[i]);
    PressKey(window, VK_TAB);
    EXPECT_EQ(GetFocus(), order[(i + std::size(order) - 1) % std::size(order)]) << i;
  }
  // The label names the control after it, for the mnemonic and for screen readers.
  EXPECT_EQ(GetWindow(window.Label(), GW_HWNDNEXT), edit);

  SetFocus(window.Memo());
  PressAltWith(window, L'п');
  EXPECT_EQ(GetFocus(), edit);
  window.FolderEdit().SetText(WidenForDisplay(SampleInstallation()));
  PressAltWith(window, L'Р');
  EXPECT_EQ(window.FBoxes.size(), 1u);

  // A click gives the button the focus, which it has again after the run; Alt+р leaves it
  // where it was.
  window.RunOn(SampleInstallation());
  EXPECT_EQ(GetFocus(), window.Button());
  for (const HWND control : {edit, window.Button(), window.Memo()}) {
    SetFocus(control);
    PressAltWith(window, L'р');
    EXPECT_EQ(GetFocus(), control);
    // Another window of the program's, then back to this one.
    const TWindowHandle other(CreateWindowExW(0, L"STATIC", L"other", WS_POPUP | WS_VISIBLE, 0, 0,
                                              50, 50, nullptr, nullptr, nullptr, nullptr));
    SetActiveWindow(other.get());
    ASSERT_NE(GetFocus(), control);
    SetActiveWindow(window.Handle());
    EXPECT_EQ(GetFocus(), control);
  }
}

// Alt with the keys that carry П and р on a Russian keyboard (G and H) works in the Latin
// layout the tests run in, where the layout makes 'g' and 'h' of them; an Alt chord that
// matches nothing changes nothing in the edit; Enter presses the focused button.
TEST(MainWindow, AltWorksByTheKeyInAnyLayoutAndEnterPressesTheFocusedButton) {
  TTestWindow window;
  SetForegroundWindow(window.Handle());
  SetActiveWindow(window.Handle());
  const HWND edit = window.FolderEdit().Handle();
  SetFocus(window.Memo());
  PressKey(window, 'G', true);
  EXPECT_EQ(GetFocus(), edit);
  window.FolderEdit().SetText(WidenForDisplay(SampleInstallation()));
  for (const UINT key : {UINT{'P'}, UINT{'X'}, UINT{'1'}}) {
    PressKey(window, key, true);
  }
  EXPECT_EQ(window.EditText(), SampleInstallation());
  EXPECT_TRUE(window.FBoxes.empty());
  PressKey(window, 'H', true);
  EXPECT_EQ(window.FBoxes.size(), 1u);

  // Enter on the focused Check button runs; on the browse button opens the chooser; in the
  // edit it does nothing.
  SetFocus(window.Button());
  PressKey(window, VK_RETURN);
  EXPECT_EQ(window.FBoxes.size(), 2u);
  int chooserOpened = 0;
  window.FolderEdit().SetFolderChooser([&chooserOpened](HWND, const std::wstring&) {
    ++chooserOpened;
    return std::wstring();
  });
  SetFocus(window.FolderEdit().BrowseButton());
  PressKey(window, VK_RETURN);
  EXPECT_EQ(chooserOpened, 1);
  SetFocus(edit);
  PressKey(window, VK_RETURN);
  EXPECT_EQ(chooserOpened, 1);
  EXPECT_EQ(window.FBoxes.size(), 2u);
  EXPECT_EQ(window.EditText(), SampleInstallation());
}

// A name may hold a line break, a tab or other controls (files from a Linux disk): each
// report line is still one line of the memo, its controls shown as pictures, so the status
// bar's line numbers stay in step with the report's.
TEST(MainWindow, ControlCharactersInANameKeepItOnOneMemoLine) {
  TTestWindow window;
  const HWND memo = window.Memo();
  const LRESULT before = SendMessageW(memo, EM_GETLINECOUNT, 0, 0);
  const std::vector<std::string> lines = {"[???]  a\nb\rc",
                                          "[???]  d\te\x7F\xC2\x85"
                                          "f\xE2\x80\xA8"
                                          "g",
                                          "last"};
  window.AppendLines(lines);
  // Each line and its break, and the empty line after the last break.
  EXPECT_EQ(SendMessageW(memo, EM_GETLINECOUNT, 0, 0), before + 3);
  EXPECT_EQ(window.MemoText(), window.Banner() +
                                   "[???]  a\u240Ab\u240Dc\r\n"
                                   "[???]  d\u2409e\u2421\uFFFD"
                                   "f\uFFFD"
                                   "g\r\n"
                                   "last\r\n");
}

}  // namespace
}  // namespace tarnwick::test
