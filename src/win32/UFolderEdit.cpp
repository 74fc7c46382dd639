/*
 * Keeps a path edit and the browse button laid over its right end, and turns what the user drops,
 * pastes or picks into a folder path. The edit's messages pass through a window subclass that
 * takes drops, pastes, Alt+Down and Enter for itself and leaves the rest to the edit. The button's
 * clicks and custom drawing reach the parent window, which has to hand them to HandleCommand and
 * HandleNotify. Drops and pastes share the path helpers, which put a file's folder in place of the
 * file and follow shortcuts. Shortcuts and the folder chooser need COM initialised on the calling
 * thread.
 */
#include "win32/UFolderEdit.h"

#include <commctrl.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <uxtheme.h>
#include <vssym32.h>

#include <stdexcept>

#include "platform/UFolderText.h"
#include "window/URunSession.h"

namespace tarnwick {
namespace {

// Run by the handle's destructor, so the drop's memory is released on every way out of TakeDrop,
// early returns included.
struct TFinishDrop {
  void operator()(HDROP drop) const noexcept { DragFinish(drop); }
};
using TDropHandle = std::unique_ptr<std::remove_pointer_t<HDROP>, TFinishDrop>;

// The clipboard, open for reading for the life of the object.
class TOpenClipboard {
 public:
  // Opening fails while another program holds the clipboard, so ask IsOpen before reading. The
  // destructor closes only what was opened here.
  explicit TOpenClipboard(HWND owner) : FOpen(OpenClipboard(owner) != FALSE) {}
  TOpenClipboard(const TOpenClipboard&) = delete;
  TOpenClipboard& operator=(const TOpenClipboard&) = delete;
  ~TOpenClipboard() {
    if (FOpen) {
      CloseClipboard();
    }
  }
  bool IsOpen() const { return FOpen; }

 private:
  bool FOpen;
};

// A global memory block locked for the life of the object.
class TGlobalLock {
 public:
  // Data is null when the lock failed, and its pointer holds only while this object lives. Only a
  // successful lock is undone, which keeps the block's lock count balanced.
  explicit TGlobalLock(HGLOBAL memory) : FMemory(memory), FData(GlobalLock(memory)) {}
  TGlobalLock(const TGlobalLock&) = delete;
  TGlobalLock& operator=(const TGlobalLock&) = delete;
  ~TGlobalLock() {
    if (FData != nullptr) {
      GlobalUnlock(FMemory);
    }
  }
  const void* Data() const { return FData; }

 private:
  HGLOBAL FMemory;
  void* FData;
};

struct TCloseTheme {
  void operator()(HTHEME theme) const noexcept { CloseThemeData(theme); }
};
using TThemeHandle = std::unique_ptr<std::remove_pointer_t<HTHEME>, TCloseTheme>;

// The subclass is known by this number together with EditProc, so setting and removing it must use
// the same pair.
constexpr UINT_PTR SubclassId = 1;
// In pixels at 96 DPI; Place scales it, so at 144 DPI the button is 20 * 144 / 96 = 30 pixels
// wide.
constexpr int DesignButtonWidth = 20;

// The root of the drive holding the current folder.
std::wstring FindCurrentDriveRoot() {
  wchar_t root[MAX_PATH];
  // A lone backslash resolves against the current drive: with D:\Work current it gives D:\. On
  // success the length leaves out the terminating null; a buffer too small gives the size needed
  // instead, hence the test against MAX_PATH.
  const DWORD length = GetFullPathNameW(L"\\", MAX_PATH, root, nullptr);
  if (length == 0 || length >= MAX_PATH) {
    return L"C:\\";
  }
  return std::wstring(root, length);
}

// A folder itself, anything else the folder holding it; one trailing `\` removed.
std::wstring FolderOf(std::wstring path) {
  if (!IsExistingFolder(path)) {
    const std::size_t cut = path.rfind(L'\\');
    path.resize(cut == std::wstring::npos ? 0 : cut + 1);
  }
  return StripTrailingBackslash(std::move(path));
}

}  // namespace

std::wstring StripTrailingBackslash(std::wstring path) {
  // A root keeps its backslash, because C: alone means the current folder of that drive, not its
  // root.
  const bool isRoot = path == L"\\" || (path.size() == 3 && path[1] == L':');
  if (!path.empty() && path.back() == L'\\' && !isRoot) {
    path.pop_back();
  }
  return path;
}

// Empty when the path is no shortcut, cannot be loaded or has no target path; ResolveDroppedFolder
// then falls back to the path itself.
std::wstring ShortcutFolder(const std::wstring& path) {
  constexpr std::wstring_view Extension = L".lnk";
  // The length is tested first so that the subtraction cannot wrap; a bare ".lnk" is refused too.
  // The comparison ignores case.
  if (path.size() <= Extension.size() ||
      CompareStringOrdinal(path.c_str() + path.size() - Extension.size(),
                           static_cast<int>(Extension.size()), Extension.data(),
                           static_cast<int>(Extension.size()), TRUE) != CSTR_EQUAL) {
    return {};
  }
  TComPtr<IShellLinkW> link;
  TComPtr<IPersistFile> file;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              link.ReceiveVoid())) ||
      FAILED(link->QueryInterface(IID_IPersistFile, file.ReceiveVoid())) ||
      FAILED(file->Load(path.c_str(), STGM_READ))) {
    return {};
  }
  wchar_t target[MAX_PATH] = {};
  // GetPath answers S_FALSE, a success code, when the shortcut has no path, so a FAILED test would
  // let that through.
  if (link->GetPath(target, MAX_PATH, nullptr, 0) != S_OK || target[0] == L'\0') {
    return {};
  }
  // Not followed further: the shell makes no shortcut to a shortcut.
  return FolderOf(target);
}

std::wstring ResolveDroppedFolder(const std::wstring& path) {
  // Folders are ruled out first, so a folder whose name ends in .lnk is taken as it is. A shortcut
  // to E:\App\app.exe gives E:\App.
  if (!IsExistingFolder(path)) {
    if (std::wstring target = ShortcutFolder(path); !target.empty()) {
      return target;
    }
  }
  return FolderOf(path);
}

std::wstring PastedFolderText(std::wstring_view text) {
  const std::wstring folder = WidenForDisplay(PastedPathText(NarrowToUtf8(text)));
  const DWORD attributes =
      folder.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(folder.c_str());
  // Only an existing file is replaced by a folder. A path that does not exist stays as pasted, so
  // the user can still correct it.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return ResolveDroppedFolder(folder);
  }
  return folder;
}

std::wstring ReadWindowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)), L'\0');
  if (!text.empty()) {
    // The count passed includes the terminating null, which lands on the string's own: for 10
    // characters, 11. The length asked for beforehand may exceed the real one, so the string is
    // cut to what was copied.
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size() + 1))));
  }
  return text;
}

bool IsExistingFolder(const std::wstring& path) {
  if (path.empty()) {
    return false;
  }
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, so the directory bit alone would make a missing path
  // look like a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Both windows start with no size and show only after Place. The subclass holds this object's
// address, so the object must stay where it is until the subclass is removed.
TFolderEdit::TFolderEdit(HWND parent, int id, TRunSession& session)
    : FSession(session), FChooser(ChooseFolder) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  // The button is the edit's sibling, laid over the right end of the edit's client area and
  // made first, so that it lies above the edit; WS_CLIPSIBLINGS keeps the edit from painting
  // over it, and the edit's right margin keeps the text clear of it.
  // Its text is its name for screen readers, which take a button's name from its text. What
  // shows is "...", drawn in its place (see HandleNotify).
  FButton = CreateWindowExW(0, L"BUTTON", L"Выбрать папку",
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 0, 0, parent,
                            nullptr, instance, nullptr);
  FEdit = CreateWindowExW(WS_EX_CLIENTEDGE | WS_EX_ACCEPTFILES, L"EDIT", L"",
                          WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS | ES_AUTOHSCROLL, 0,
                          0, 0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                          instance, nullptr);
  if (FButton == nullptr || FEdit == nullptr ||
      !SetWindowSubclass(FEdit, EditProc, SubclassId, reinterpret_cast<DWORD_PTR>(this))) {
    throw std::runtime_error("the folder edit could not be created");
  }
  // The edit's text can be very long paths; the limit is the edit's, not MAX_PATH.
  SendMessageW(FEdit, EM_SETLIMITTEXT, 0, 0);
  // Suggestions are a comfort: the edit works without them where the shell has none.
  SHAutoComplete(FEdit, SHACF_FILESYS_DIRS);
}

TFolderEdit::~TFolderEdit() {
  // Null when the window went first (see EditProc). Otherwise the subclass is removed so that
  // later messages cannot reach a dead object; the windows themselves are left to the parent.
  if (FEdit != nullptr) {
    RemoveWindowSubclass(FEdit, EditProc, SubclassId);
  }
}

std::wstring TFolderEdit::Text() const {
  return ReadWindowText(FEdit);
}

void TFolderEdit::SetText(const std::wstring& text) {
  SetWindowTextW(FEdit, text.c_str());
}

void TFolderEdit::Enable(bool enabled) noexcept {
  EnableWindow(FEdit, enabled);
  EnableWindow(FButton, enabled);
  DragAcceptFiles(FEdit, enabled);
}

// The edit is moved first, because the button's place and height are taken from the client area
// that results.
void TFolderEdit::Place(const RECT& place, UINT dpi) {
  MoveWindow(FEdit, place.left, place.top, place.right - place.left, place.bottom - place.top,
             TRUE);
  RECT inside;  // the edit's client area, in the parent's coordinates
  GetClientRect(FEdit, &inside);
  MapWindowPoints(FEdit, GetParent(FEdit), reinterpret_cast<POINT*>(&inside), 2);
  const int width = MulDiv(DesignButtonWidth, static_cast<int>(dpi), 96);
  MoveWindow(FButton, inside.right - width, inside.top, width, inside.bottom - inside.top, TRUE);
  // The right margin goes in the high word; EC_RIGHTMARGIN leaves the left one alone.
  SendMessageW(FEdit, EM_SETMARGINS, EC_RIGHTMARGIN, MAKELPARAM(0, width));
}

// True means the notification was the button's and `result` is what the parent must return for it;
// on false `result` is untouched.
bool TFolderEdit::HandleNotify(const NMHDR& header, LRESULT& result) const {
  if (header.hwndFrom != FButton || header.code != static_cast<UINT>(NM_CUSTOMDRAW)) {
    return false;
  }
  const auto& draw = reinterpret_cast<const NMCUSTOMDRAW&>(header);
  if (draw.dwDrawStage != CDDS_PREPAINT) {
    result = CDRF_DODEFAULT;
    return true;
  }
  DrawBrowseButton(draw);
  // Keeps the button from drawing its own face and text over what was just drawn.
  result = CDRF_SKIPDEFAULT;
  return true;
}

void TFolderEdit::DrawBrowseButton(const NMCUSTOMDRAW& draw) const {
  const bool disabled = (draw.uItemState & CDIS_DISABLED) != 0;
  const bool pressed = (draw.uItemState & CDIS_SELECTED) != 0;
  RECT face = draw.rc;
  RECT content = draw.rc;
  const TThemeHandle theme(OpenThemeData(FButton, L"BUTTON"));
  // The order decides when several states hold at once: disabled wins over pressed, and pressed
  // over hot.
  const int state = disabled                            ? PBS_DISABLED
                    : pressed                           ? PBS_PRESSED
                    : (draw.uItemState & CDIS_HOT) != 0 ? PBS_HOT
                                                        : PBS_NORMAL;
  if (theme) {
    // A theme's button may have see-through parts, such as rounded corners, which would show stale
    // pixels without the parent's background beneath.
    if (IsThemeBackgroundPartiallyTransparent(theme.get(), BP_PUSHBUTTON, state)) {
      DrawThemeParentBackground(FButton, draw.hdc, &face);
    }
    DrawThemeBackground(theme.get(), draw.hdc, BP_PUSHBUTTON, state, &face, nullptr);
    GetThemeBackgroundContentRect(theme.get(), draw.hdc, BP_PUSHBUTTON, state, &face, &content);
  } else {
    DrawFrameControl(
        draw.hdc, &face, DFC_BUTTON,
        DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0) | (disabled ? DFCS_INACTIVE : 0));
    InflateRect(&content, -2, -2);
  }
  const auto font = reinterpret_cast<HFONT>(SendMessageW(FButton, WM_GETFONT, 0, 0));
  const HGDIOBJ previous = font != nullptr ? SelectObject(draw.hdc, font) : nullptr;
  constexpr UINT Format = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
  if (theme) {
    DrawThemeText(theme.get(), draw.hdc, BP_PUSHBUTTON, state, L"...", 3, Format, 0, &content);
  } else {
    const int mode = SetBkMode(draw.hdc, TRANSPARENT);
    const COLORREF colour =
        SetTextColor(draw.hdc, GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
    RECT text = content;
    if (pressed) {
      OffsetRect(&text, 1, 1);  // pressed in, as a push button's text goes
    }
    DrawTextW(draw.hdc, L"...", 3, &text, Format);
    SetTextColor(draw.hdc, colour);
    SetBkMode(draw.hdc, mode);
  }
  // The device context is the caller's, so the font it came with is put back.
  if (previous != nullptr) {
    SelectObject(draw.hdc, previous);
  }
  if ((draw.uItemState & CDIS_FOCUS) != 0 && (draw.uItemState & CDIS_SHOWKEYBOARDCUES) != 0) {
    InflateRect(&content, -1, -1);
    DrawFocusRect(draw.hdc, &content);
  }
}

bool TFolderEdit::HandleCommand(HWND control, WORD code) {
  // BN_CLICKED is 0, a code menu commands carry too, so the control has to be checked as well.
  if (control != FButton || code != BN_CLICKED) {
    return false;
  }
  Browse();
  return true;
}

std::wstring TFolderEdit::StartFolder() const {
  const std::wstring typed = Text();
  if (IsExistingFolder(typed)) {
    return typed;
  }
  // The last choice serves only an empty edit; typed text that names no existing folder leads to
  // the drive's root instead.
  if (typed.empty() && IsExistingFolder(FLastChosen)) {
    return FLastChosen;
  }
  return FindCurrentDriveRoot();
}

void TFolderEdit::Browse() {
  // The top-level window is the owner, so all of it is blocked while the chooser is open. An empty
  // answer means cancelled and leaves the text as it was.
  const std::wstring chosen = FChooser(GetAncestor(FEdit, GA_ROOT), StartFolder());
  if (chosen.empty()) {
    return;
  }
  FLastChosen = StripTrailingBackslash(chosen);
  SetText(FLastChosen);
  SetFocus(FEdit);
}

void TFolderEdit::TakeDrop(HDROP handle) {
  const TDropHandle drop(handle);
  // A disabled edit takes nothing (the window disables it for the length of a run).
  if (!IsWindowEnabled(FEdit) || DragQueryFileW(drop.get(), 0xFFFFFFFF, nullptr, 0) == 0) {
    return;
  }
  // Only the first of several dropped items is used. The length leaves out the null, hence the one
  // added below.
  const UINT length = DragQueryFileW(drop.get(), 0, nullptr, 0);
  std::wstring path(length, L'\0');
  path.resize(DragQueryFileW(drop.get(), 0, path.data(), length + 1));
  SetText(ResolveDroppedFolder(path));
}

void TFolderEdit::PasteFirstLine() {
  if (!IsClipboardFormatAvailable(CF_UNICODETEXT)) {
    return;
  }
  // Filled inside the block, so that the memory is unlocked and then the clipboard closed before
  // the edit changes. The data belongs to the clipboard and is not freed here.
  std::wstring line;
  {
    const TOpenClipboard clipboard(FEdit);
    if (!clipboard.IsOpen()) {
      return;
    }
    const HANDLE data = GetClipboardData(CF_UNICODETEXT);
    if (data == nullptr) {
      return;
    }
    const TGlobalLock text(data);
    if (text.Data() == nullptr) {
      return;
    }
    line = PastedFolderText(static_cast<const wchar_t*>(text.Data()));
  }
  // Replaces the selection, or inserts at the caret when there is none; TRUE lets the user undo
  // it.
  SendMessageW(FEdit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(line.c_str()));
}

LRESULT CALLBACK TFolderEdit::EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR, DWORD_PTR self) {
  auto* edit = reinterpret_cast<TFolderEdit*>(self);
  // The last message a window gets: the subclass must go before the window does, and the cleared
  // handle tells the destructor there is nothing left to remove.
  if (message == WM_NCDESTROY) {
    RemoveWindowSubclass(window, EditProc, SubclassId);
    edit->FEdit = nullptr;
    return DefSubclassProc(window, message, wParam, lParam);
  }
  LRESULT result = 0;
  edit->FSession.RunGuarded([&] { result = edit->HandleEditMessage(message, wParam, lParam); });
  return result;
}

// A message answered with 0 here never reaches the edit; a paste passed on as well would insert
// the text twice.
LRESULT TFolderEdit::HandleEditMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SYSKEYDOWN:
      if (wParam == VK_DOWN) {  // Alt+Down
        Browse();
        return 0;
      }
      break;
    case WM_CHAR:
      if (wParam == L'\r' || wParam == L'\n') {
        return 0;  // the window has no default button: Enter does nothing, not even beep
      }
      break;
    case WM_PASTE:
      PasteFirstLine();
      return 0;
    case WM_DROPFILES:
      TakeDrop(reinterpret_cast<HDROP>(wParam));
      return 0;
    default:
      break;
  }
  return DefSubclassProc(FEdit, message, wParam, lParam);
}

// Empty only when the user cancels; any failure to create the dialog, show it or get a path
// throws.
std::wstring ChooseFolder(HWND owner, const std::wstring& startFolder) {
  TComPtr<IFileOpenDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IFileOpenDialog, dialog.ReceiveVoid()))) {
    throw std::runtime_error("the folder chooser is not available");
  }
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  // Added to the dialog's default options. FOS_FORCEFILESYSTEM limits the choice to items with a
  // file system path, which is what is asked for at the end.
  dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
  dialog->SetTitle(L"Выберите папку с установленной Torvane");
  TComPtr<IShellItem> start;
  // A start folder that cannot be resolved is no error: the dialog then opens at a place of its
  // own choosing.
  if (SUCCEEDED(SHCreateItemFromParsingName(startFolder.c_str(), nullptr, IID_IShellItem,
                                            start.ReceiveVoid()))) {
    dialog->SetFolder(start.Get());
  }
  const HRESULT shown = dialog->Show(owner);
  // Cancelling comes back as a failure code, so it must be told apart before the FAILED test
  // below.
  if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED)) {
    return {};
  }
  TComPtr<IShellItem> chosen;
  if (FAILED(shown) || FAILED(dialog->GetResult(chosen.Receive()))) {
    throw std::runtime_error("the folder chooser failed");
  }
  wchar_t* rawPath = nullptr;
  if (FAILED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &rawPath))) {
    throw std::runtime_error("the chosen folder has no path in the file system");
  }
  const TCoText path(rawPath);
  return path.get();
}

}  // namespace tarnwick
