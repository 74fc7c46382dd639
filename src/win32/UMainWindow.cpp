#include "win32/UMainWindow.h"

#include <commctrl.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string_view>

#include "window/UFormDesign.h"

namespace tarnwick {
namespace {

constexpr wchar_t WindowClassName[] = L"TarnwickMainWindow";
constexpr int EditId = 101;
constexpr int ButtonId = 102;
constexpr int MemoId = 103;
constexpr UINT_PTR MemoSubclassId = 1;

// Where a control designed at `place` goes in a client area of `width` x `height` at `dpi`.
RECT PlaceFor(const TControlPlace& place, int width, int height, UINT dpi) {
  const TControlRect rect = FollowAnchors(place, width, height, dpi);
  return {rect.Left, rect.Top, rect.Left + rect.Width, rect.Top + rect.Height};
}

// A window's device context with a font selected into it, for measuring text.
class TFontDC {
 public:
  TFontDC(HWND window, HFONT font) : FWindow(window), FDC(GetDC(window)) {
    if (FDC != nullptr) {
      FPrevious = SelectObject(FDC, font);
    }
  }
  TFontDC(const TFontDC&) = delete;
  TFontDC& operator=(const TFontDC&) = delete;
  ~TFontDC() {
    if (FDC != nullptr) {
      SelectObject(FDC, FPrevious);
      ReleaseDC(FWindow, FDC);
    }
  }
  HDC Get() const { return FDC; }

 private:
  HWND FWindow;
  HDC FDC;
  HGDIOBJ FPrevious = nullptr;
};

// How wide `control`'s text is in `font`.
int MeasureText(HWND control, HFONT font) {
  const TFontDC dc(control, font);
  const std::wstring text = ReadWindowText(control);
  SIZE size = {};
  if (dc.Get() == nullptr ||
      !GetTextExtentPoint32W(dc.Get(), text.c_str(), static_cast<int>(text.size()), &size)) {
    return 0;
  }
  return size.cx;
}

// `letter` in lower case, as the user's locale lowers it.
wchar_t LowerLetter(wchar_t letter) {
  CharLowerBuffW(&letter, 1);
  return letter;
}

// The underlined letter of a control's caption (the one after its `&`), in lower case; 0
// when it has none.
wchar_t MnemonicOf(HWND control) {
  const std::wstring text = ReadWindowText(control);
  const std::size_t mark = text.find(L'&');
  return mark + 1 < text.size() ? LowerLetter(text[mark + 1]) : L'\0';
}

// The scan code of the key that carries the Cyrillic letter `letter` (lower case) on the
// standard Russian keyboard; 0 for any other letter. Players press the key they see П on
// whatever layout is active (a Latin one after typing a path), so the captions' letters are
// matched by the key too, not only by the character the layout makes of it.
unsigned RussianKeyScanCode(wchar_t letter) {
  struct TRow {
    std::wstring_view FLetters;
    unsigned FFirstScanCode;
  };
  static constexpr TRow Rows[] = {
      {L"йцукенгшщзхъ", 0x10}, {L"фывапролджэ", 0x1E}, {L"ячсмитьбю", 0x2C}, {L"ё", 0x29}};
  for (const TRow& row : Rows) {
    if (const std::size_t at = row.FLetters.find(letter); at != std::wstring_view::npos) {
      return row.FFirstScanCode + static_cast<unsigned>(at);
    }
  }
  return 0;
}

// The scan code a key message carries, 0 for the keys of the extended set (which no letter
// shares).
unsigned ScanCodeOf(LPARAM keyData) {
  const auto bits = static_cast<unsigned long>(keyData);
  return (bits & (1UL << 24)) != 0 ? 0 : static_cast<unsigned>((bits >> 16) & 0xFF);
}

void MoveTo(HWND control, const RECT& place) {
  MoveWindow(control, place.left, place.top, place.right - place.left, place.bottom - place.top,
             TRUE);
}

// `family` at `height` pixels for 96 DPI, scaled to `dpi`; the font mapper takes the nearest
// installed font where the family is missing.
TFontHandle MakeFont(const wchar_t* family, int height, BYTE charset, BYTE pitchAndFamily,
                     UINT dpi) {
  TFontHandle font(CreateFontW(-ScaleToDpi(height, dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                               charset, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                               pitchAndFamily, family));
  if (!font) {
    throw std::runtime_error("a font could not be created");
  }
  return font;
}

// A report line as the memo and the status bar show it: one line, whatever its name holds.
std::wstring MemoText(std::string_view line) {
  std::wstring text = WidenForDisplay(line);
  for (wchar_t& c : text) {
    c = static_cast<wchar_t>(MemoCharacter(static_cast<char16_t>(c)));
  }
  return text;
}

HWND CreateControl(DWORD exStyle, const wchar_t* className, const wchar_t* text, DWORD style,
                   HWND parent, int id) {
  const HWND control = CreateWindowExW(
      exStyle, className, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  if (control == nullptr) {
    throw std::runtime_error("a control of the window could not be created");
  }
  return control;
}

void RegisterWindowClass(HINSTANCE instance, WNDPROC procedure) {
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  windowClass.lpszClassName = WindowClassName;
  if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    throw std::runtime_error("the window class could not be registered");
  }
}

}  // namespace

RECT PlaceInWorkArea(const RECT& work, const RECT& frame) {
  const int width = std::min(frame.right - frame.left, work.right - work.left);
  const int height = std::min(frame.bottom - frame.top, work.bottom - work.top);
  const int left = work.left + (work.right - work.left - width) / 2;
  const int top = work.top + (work.bottom - work.top - height) / 2;
  return {left, top, left + width, top + height};
}

TMainWindow::TMainWindow(TOnDestroy onDestroy, const TDpiFunctions& dpiFunctions)
    : FOnDestroy(onDestroy), FDpiFunctions(dpiFunctions) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  RegisterWindowClass(instance, WindowProc);
  const std::wstring title = WidenForDisplay(ApplicationTitle);
  // WS_EX_CONTROLPARENT: Tab moves through the controls as in a dialog.
  const HWND window = CreateWindowExW(
      WS_EX_CONTROLPARENT, WindowClassName, title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, this);
  if (window == nullptr) {
    throw std::runtime_error("the window could not be created");
  }
  FWindow.reset(window);
  FDpi = WindowDpi(window, FDpiFunctions);
  CreateControls();
  ApplyDpi(FDpi);

  // The client area at the design size for the window's DPI, centred on its monitor.
  const RECT frame = FrameForClient(
      {0, 0, ScaleToDpi(DesignClientWidth, FDpi), ScaleToDpi(DesignClientHeight, FDpi)},
      WS_OVERLAPPEDWINDOW, WS_EX_CONTROLPARENT, FDpi, FDpiFunctions);
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT place = PlaceInWorkArea(monitor.rcWork, frame);
  SetWindowPos(window, nullptr, place.left, place.top, place.right - place.left,
               place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
  LayOutControls();

  ReplaceMemoText(Banner());
  RunGuarded([this] { FormCreate(); });
  FLastFocus = FFolderEdit->Handle();
  SetFocus(FLastFocus);
}

TMainWindow::~TMainWindow() {
  // The window goes first, while everything its procedure may touch is still here.
  FWindow.reset();
}

void TMainWindow::CreateControls() {
  const HWND window = FWindow.get();
  // Created in this z order: the browse button (which must lie above the edit), the label,
  // the edit, the memo's label, the memo, the button. Each label comes right before its
  // control, so that the first one's mnemonic (Alt+П) moves to the edit and screen readers
  // name the edit and the memo after them. Tab follows MoveFocusInTabOrder, not this order.
  FFolderEdit = std::make_unique<TFolderEdit>(window, EditId, *this);
  FLabel = CreateControl(0, L"STATIC", WidenForDisplay(LabelCaption).c_str(), SS_LEFT, window, -1);
  SetWindowPos(FLabel, FFolderEdit->BrowseButton(), 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // Screen readers name an edit after the label before it in this order, past controls that
  // begin no group: without a label of its own the memo would be named after the folder's.
  // Visible but of no size, so that a reader that passes over hidden labels takes it too.
  FMemoLabel = CreateControl(0, L"STATIC", L"Отчёт проверки", SS_LEFT, window, -1);
  FMemo = CreateControl(WS_EX_CLIENTEDGE, L"EDIT", L"",
                        WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY |
                            ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_NOHIDESEL,
                        window, MemoId);
  // A report of hundreds of thousands of lines must fit.
  SendMessageW(FMemo, EM_SETLIMITTEXT, 0x7FFFFFFE, 0);
  if (!SetWindowSubclass(FMemo, MemoProc, MemoSubclassId, reinterpret_cast<DWORD_PTR>(this))) {
    throw std::runtime_error("the memo could not be created");
  }
  FButton = CreateControl(0, L"BUTTON", WidenForDisplay(ButtonCaption).c_str(),
                          WS_TABSTOP | BS_PUSHBUTTON, window, ButtonId);
  FStatusBar = CreateControl(0, STATUSCLASSNAMEW, L"", SBARS_SIZEGRIP, window, -1);
}

void TMainWindow::ApplyDpi(UINT dpi) {
  FDpi = dpi;
  TFontHandle font = MakeFont(L"Tahoma", 11, DEFAULT_CHARSET, VARIABLE_PITCH | FF_SWISS, dpi);
  // Where Lucida Console is missing, the nearest is a fixed-pitch font, as the report's
  // columns need.
  TFontHandle memoFont =
      MakeFont(L"Lucida Console", 12, RUSSIAN_CHARSET, FIXED_PITCH | FF_MODERN, dpi);
  for (const HWND control :
       {FLabel, FFolderEdit->Handle(), FFolderEdit->BrowseButton(), FButton, FStatusBar}) {
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
  }
  SendMessageW(FMemo, WM_SETFONT, reinterpret_cast<WPARAM>(memoFont.get()), TRUE);
  // The controls hold the new fonts now; the old ones can go.
  FFont = std::move(font);
  FMemoFont = std::move(memoFont);
}

void TMainWindow::LayOutControls() {
  RECT client;
  GetClientRect(FWindow.get(), &client);
  // The label sizes itself to its caption, as a label does, from its fixed top-left corner.
  RECT label = PlaceFor(LabelPlace, client.right, client.bottom, FDpi);
  label.right = std::max(label.right, label.left + MeasureText(FLabel, FFont.get()));
  MoveTo(FLabel, label);
  FFolderEdit->Place(PlaceFor(EditPlace, client.right, client.bottom, FDpi), FDpi);
  MoveTo(FButton, PlaceFor(ButtonPlace, client.right, client.bottom, FDpi));
  MoveTo(FMemo, PlaceFor(MemoPlace, client.right, client.bottom, FDpi));
  // The status bar places itself: docked at the bottom, the whole width, its own height.
  SendMessageW(FStatusBar, WM_SIZE, 0, 0);
}

void TMainWindow::DispatchQueuedMessage(MSG& message) {
  if (FWindow && (message.hwnd == FWindow.get() || IsChild(FWindow.get(), message.hwnd)) &&
      HandleKey(message)) {
    return;
  }
  if (FWindow && IsDialogMessageW(FWindow.get(), &message)) {
    return;
  }
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

bool TMainWindow::HandleKey(const MSG& message) {
  if (message.message == WM_SYSCHAR) {
    return HandleMnemonic(static_cast<wchar_t>(message.wParam), ScanCodeOf(message.lParam));
  }
  if (message.message != WM_KEYDOWN || GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0) {
    return false;
  }
  if (message.wParam == VK_TAB) {
    MoveFocusInTabOrder(GetKeyState(VK_SHIFT) < 0);
    return true;
  }
  // Enter presses the focused button, as Space does (the window has no default button, so
  // the dialog manager would send IDOK, which does nothing).
  const HWND focus = GetFocus();
  if (message.wParam == VK_RETURN && (focus == FButton || focus == FFolderEdit->BrowseButton())) {
    SendMessageW(FWindow.get(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(focus), BN_CLICKED),
                 reinterpret_cast<LPARAM>(focus));
    return true;
  }
  return false;
}

void TMainWindow::MoveFocusInTabOrder(bool backwards) {
  // The order the controls appear in, as the Qt window has it: the browse button sits inside
  // the edit, so it comes right after it. (The z order cannot give this: the button must lie
  // above the edit, and the dialog manager tabs in z order.)
  const HWND order[] = {FFolderEdit->Handle(), FFolderEdit->BrowseButton(), FMemo, FButton};
  constexpr std::size_t Count = std::size(order);
  const HWND focus = GetFocus();
  // Where nothing of ours has the focus, Tab goes to the first control, Shift+Tab to the last.
  std::size_t at = backwards ? 0 : Count - 1;
  for (std::size_t i = 0; i < Count; ++i) {
    if (order[i] == focus) {
      at = i;
    }
  }
  for (std::size_t step = 1; step <= Count; ++step) {
    const HWND next = order[(at + (backwards ? Count - step : step)) % Count];
    if (IsWindowEnabled(next) && IsWindowVisible(next)) {
      SetFocus(next);
      // As the dialog manager does: an edit reached by Tab has its text selected.
      if ((SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) != 0) {
        SendMessageW(next, EM_SETSEL, 0, -1);
      }
      return;
    }
  }
}

bool TMainWindow::HandleMnemonic(wchar_t key, unsigned scanCode) {
  // Ours, not the dialog manager's: that one moves the focus with a message only a dialog's
  // own window procedure acts on.
  const wchar_t letter = LowerLetter(key);
  const auto matches = [letter, scanCode](HWND control) {
    const wchar_t mnemonic = MnemonicOf(control);
    const unsigned mnemonicKey = RussianKeyScanCode(mnemonic);
    return mnemonic != L'\0' &&
           (letter == mnemonic || (mnemonicKey != 0 && scanCode == mnemonicKey));
  };
  const HWND edit = FFolderEdit->Handle();
  if (matches(FLabel) && IsWindowEnabled(edit)) {
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    return true;
  }
  if (matches(FButton) && IsWindowEnabled(FButton)) {
    SendMessageW(FWindow.get(), WM_COMMAND, MAKEWPARAM(ButtonId, BN_CLICKED),
                 reinterpret_cast<LPARAM>(FButton));
    return true;
  }
  return false;
}

void TMainWindow::PresentMessageBox(const std::wstring& text, const std::wstring& caption,
                                    UINT icon) {
  MessageBoxW(FWindow.get(), text.c_str(), caption.c_str(), MB_OK | icon);
}

std::string TMainWindow::ReadFolderText() {
  return NarrowToUtf8(FFolderEdit->Text());
}

void TMainWindow::WriteFolderText(std::string_view folder) {
  FFolderEdit->SetText(WidenForDisplay(folder));
}

void TMainWindow::EnableRunControls(bool enabled) noexcept {
  if (!enabled) {
    RememberFocus();  // a disabled control drops the focus, and nothing else takes it
  }
  FFolderEdit->Enable(enabled);
  EnableWindow(FButton, enabled);
  if (enabled && FWindow && GetActiveWindow() == FWindow.get()) {
    RestoreFocus();
  }
}

void TMainWindow::RememberFocus() noexcept {
  const HWND focus = GetFocus();
  if (focus != nullptr && FWindow && IsChild(FWindow.get(), focus)) {
    FLastFocus = focus;
  }
}

void TMainWindow::RestoreFocus() noexcept {
  if (FLastFocus != nullptr && IsWindow(FLastFocus) && IsWindowEnabled(FLastFocus)) {
    SetFocus(FLastFocus);
  }
}

void TMainWindow::ReplaceMemoText(std::string_view text) {
  SetWindowTextW(FMemo, WidenForDisplay(text).c_str());
}

void TMainWindow::AppendMemoLines(std::span<const std::string> lines) {
  std::wstring batch;
  for (const std::string& line : lines) {
    batch += MemoText(line);
    batch += L"\r\n";
  }
  // One replacement at the end for the whole batch, then the caret (at the end) into view.
  const int end = GetWindowTextLengthW(FMemo);
  SendMessageW(FMemo, EM_SETSEL, static_cast<WPARAM>(end), end);
  SendMessageW(FMemo, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(batch.c_str()));
  SendMessageW(FMemo, EM_SCROLLCARET, 0, 0);
}

void TMainWindow::ProcessPendingEvents() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // Not ours to take: the loop that owns the thread ends on it after the run.
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    DispatchQueuedMessage(message);
  }
}

void TMainWindow::ShowBox(std::string_view text, std::string_view caption, TMessageIcon icon) {
  PresentMessageBox(WidenForDisplay(text), WidenForDisplay(caption),
                    icon == TMessageIcon::miError ? MB_ICONERROR : MB_ICONINFORMATION);
}

void TMainWindow::ShowStatusText(std::string_view text) {
  // A status bar takes a tab as a column break: shown as in the memo.
  SendMessageW(FStatusBar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(MemoText(text).c_str()));
}

void TMainWindow::ReportMemoCaret() noexcept {
  // Without word wrap, a line of the edit is one of the memo's lines.
  const LRESULT line = SendMessageW(FMemo, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0);
  RunGuarded(
      [this, line] { MemoCaretMoved(static_cast<std::size_t>(std::max<LRESULT>(line, 0))); });
}

void TMainWindow::CloseWindow() {
  if (FWindow) {
    SendMessageW(FWindow.get(), WM_CLOSE, 0, 0);
  }
}

LRESULT CALLBACK TMainWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
  }
  auto* self = reinterpret_cast<TMainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) {
    return DefWindowProcW(window, message, wParam, lParam);
  }
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    (void)self->FWindow.release();  // the handle is gone; nothing left to destroy
    if (self->FOnDestroy == TOnDestroy::odQuit) {
      PostQuitMessage(0);
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }
  LRESULT result = 0;
  bool handled = false;
  self->RunGuarded([&] {
    result = self->HandleMessage(window, message, wParam, lParam);
    handled = true;
  });
  return handled ? result : DefWindowProcW(window, message, wParam, lParam);
}

LRESULT TMainWindow::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wParam) == ButtonId && HIWORD(wParam) == BN_CLICKED) {
        HandleButton1Click();
        return 0;
      }
      if (FFolderEdit &&
          FFolderEdit->HandleCommand(reinterpret_cast<HWND>(lParam), HIWORD(wParam))) {
        return 0;
      }
      break;  // IDOK and IDCANCEL (Enter, Escape) do nothing: the window has no default button
    case WM_NOTIFY: {
      LRESULT answer = 0;
      if (FFolderEdit &&
          FFolderEdit->HandleNotify(*reinterpret_cast<const NMHDR*>(lParam), answer)) {
        return answer;
      }
      break;
    }
    case WM_SIZE:
      if (FStatusBar != nullptr) {  // the controls are all there
        LayOutControls();
      }
      return 0;
    case WM_ACTIVATE:
      // Switching away and back gives the focus back to the control that had it, as in a
      // dialog (left alone, the window itself would take it).
      if (LOWORD(wParam) == WA_INACTIVE) {
        RememberFocus();
      } else if (HIWORD(wParam) == 0) {  // not while minimised: it is restored first
        RestoreFocus();
      }
      return 0;
    case WM_GETMINMAXINFO: {
      // Before the controls are made the window is still being created: no minimum yet.
      if (FStatusBar != nullptr) {
        const RECT frame = FrameForClient(
            {0, 0, ScaleToDpi(MinimumClientWidth, FDpi), ScaleToDpi(MinimumClientHeight, FDpi)},
            WS_OVERLAPPEDWINDOW, WS_EX_CONTROLPARENT, FDpi, FDpiFunctions);
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        limits->ptMinTrackSize = {frame.right - frame.left, frame.bottom - frame.top};
      }
      return 0;
    }
    case WM_DPICHANGED: {
      ApplyDpi(LOWORD(wParam));
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      LayOutControls();
      return 0;
    }
    case WM_CTLCOLORSTATIC: {
      // The label and the read-only memo on the face colour of buttons.
      const auto dc = reinterpret_cast<HDC>(wParam);
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_CLOSE:
      if (CloseQuery()) {
        DestroyWindow(window);
      }
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK TMainWindow::MemoProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR, DWORD_PTR self) {
  switch (message) {
    case WM_GETDLGCODE:
      // Tab and Shift+Tab leave the memo for the next control, as in a dialog.
      return DefSubclassProc(window, message, wParam, lParam) & ~(DLGC_WANTTAB | DLGC_WANTALLKEYS);
    case WM_NCDESTROY:
      RemoveWindowSubclass(window, MemoProc, MemoSubclassId);
      break;
    // An edit tells no one that its caret moved: after what can move it, the window asks.
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_SETTEXT:
    case EM_SETSEL:
    case EM_REPLACESEL: {
      const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
      reinterpret_cast<TMainWindow*>(self)->ReportMemoCaret();
      return result;
    }
    case WM_MOUSEMOVE:
      if ((wParam & MK_LBUTTON) != 0) {  // a selection being dragged
        const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
        reinterpret_cast<TMainWindow*>(self)->ReportMemoCaret();
        return result;
      }
      break;
    default:
      break;
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace tarnwick
