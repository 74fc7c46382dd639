// The folder edit of the Windows window: a system edit with a browse button inside its frame,
// the shell's suggestions of existing folders while typing, the system's folder chooser (the
// button or Alt+Down), items dropped from Explorer (shortcuts followed), pasted text cut to
// its first line and freed of quotes and spaces around it, and Enter ignored. It only looks at the
// disk; whether the text names an installation is the check's business. The edit and its button are
// child windows of the main window and go with it; this object subclasses the edit and is told of
// the button's clicks by the window.
#pragma once

#include "win32/UWin32Handles.h"

#include <commctrl.h>
#include <shellapi.h>

#include <functional>
#include <string>
#include <string_view>

namespace tarnwick {

class TRunSession;

// `path` without one trailing `\`, unless it is a root (`C:\`, `\`), which keeps it.
std::wstring StripTrailingBackslash(std::wstring path);

// The folder a shortcut (a .lnk file) points to: its target when that is a folder, else the
// folder holding its target. Empty when `path` is no shortcut the shell can read or its
// target is nothing in the file system.
std::wstring ShortcutFolder(const std::wstring& path);

// The folder a dropped item stands for: a folder gives itself, a shortcut the folder it
// points to, anything else the folder holding it; one trailing `\` removed (a root keeps its
// own).
std::wstring ResolveDroppedFolder(const std::wstring& path);

// Text pasted into the edit as players copy a folder: its first line, without the spaces and
// tabs around it and one pair of double quotes around that (Explorer's "Copy as path"; the
// rules both windows share, PastedPathText). When that names an existing file (VX_Game.exe, a
// shortcut), the folder it stands for, as when it is dropped.
std::wstring PastedFolderText(std::wstring_view text);

// A window's text (a control's contents).
std::wstring ReadWindowText(HWND window);

// Whether `path` names an existing folder.
bool IsExistingFolder(const std::wstring& path);

class TFolderEdit {
 public:
  // Asks the user for a folder, opening at `startFolder`, owned by `owner`; the empty text
  // means Cancel. The system's folder chooser unless a test puts another in.
  using TFolderChooser = std::function<std::wstring(HWND owner, const std::wstring& startFolder)>;

  // Creates the edit (child `id` of `parent`) with its button. Errors of its handlers are
  // shown by `session`'s default error handling.
  TFolderEdit(HWND parent, int id, TRunSession& session);
  TFolderEdit(const TFolderEdit&) = delete;
  TFolderEdit& operator=(const TFolderEdit&) = delete;
  ~TFolderEdit();

  HWND Handle() const { return FEdit; }
  // The browse button: it shows "...", and its window text («Выбрать папку») is the name
  // screen readers give it.
  HWND BrowseButton() const { return FButton; }

  std::wstring Text() const;
  void SetText(const std::wstring& text);
  // Enables or disables the edit, its button and its acceptance of dropped items.
  void Enable(bool enabled) noexcept;
  // Puts the edit at `place` (in its parent's client coordinates), the button inside it on
  // the right, both sized for `dpi`.
  void Place(const RECT& place, UINT dpi);
  // A command from a child of the window: true when it was the browse button's click (the
  // chooser has been opened). Errors are raised to the caller.
  bool HandleCommand(HWND control, WORD code);
  // A notification from a child of the window: true when it was the browse button's custom
  // draw, answered in `result` (the button drawn here, as the system draws a push button,
  // with "..." in place of its text).
  bool HandleNotify(const NMHDR& header, LRESULT& result) const;

  // Opens the folder chooser at StartFolder(). OK puts the chosen folder into the edit
  // (without a trailing `\`, a drive root keeps its own) and gives the edit the focus;
  // Cancel changes nothing. Errors are raised to the caller.
  void Browse();
  // Where the chooser opens: the edit's text when it names an existing folder; else, when the
  // edit is empty, the folder last chosen since start if it still exists; else the root of
  // the current drive.
  std::wstring StartFolder() const;

  void SetFolderChooser(TFolderChooser chooser) { FChooser = std::move(chooser); }

 private:
  static LRESULT CALLBACK EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                   UINT_PTR id, DWORD_PTR self);
  LRESULT HandleEditMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // Takes the first dropped item's folder; the handle is released in every case.
  void TakeDrop(HDROP drop);
  void PasteFirstLine();
  void DrawBrowseButton(const NMCUSTOMDRAW& draw) const;

  TRunSession& FSession;
  HWND FEdit = nullptr;
  HWND FButton = nullptr;
  std::wstring FLastChosen;
  TFolderChooser FChooser;
};

// The system's folder chooser: the resizable dialog with a button to make a new folder, owned
// by `owner`, titled «Выберите папку с установленной Torvane», opening at `startFolder`. The empty
// text means Cancel.
std::wstring ChooseFolder(HWND owner, const std::wstring& startFolder);

}  // namespace tarnwick
