// The Tarnwick window on the Win32 API and the common controls alone: a label, the folder
// edit, the Check button, the log memo and a status bar (the reason of the verdict under the
// memo's caret) around the windows' run session, laid out for the window's DPI. How runs go is the
// session's (TRunSession), and the texts and the controls' places are the windows' design
// (UFormDesign); this unit creates the controls, converts between UTF-16 and the engine's UTF-8 at
// its edge, paints the face colour, and provides the session's edit, memo, pending messages, boxes
// and closing. No exception leaves its window procedure: every handler runs under the session's
// default error handling.
#pragma once

#include <memory>
#include <string>

#include "win32/UDpi.h"
#include "win32/UFolderEdit.h"
#include "win32/UWin32Handles.h"
#include "window/URunSession.h"

namespace tarnwick {

// Where a window of `frame`'s size opens: centred on `work` (its monitor's work area), and no
// larger than it, so that its title bar and edges are on the screen.
RECT PlaceInWorkArea(const RECT& work, const RECT& frame);

class TMainWindow : public TRunSession {
 public:
  // What destroying the window does to the thread's message loop: the program's window ends
  // it; a test's windows leave it running.
  enum class TOnDestroy { odQuit, odStay };

  // Creates the window, hidden, centred on its monitor's work area with its client area at the
  // design size for its DPI (smaller where the work area is), the banner in the memo, and runs
  // FormCreate; an error there is shown by the default error handling. The DPI is found and
  // the frame measured with `dpiFunctions`, which must outlive the window (a test gives those
  // of an older system). The window cannot be made so small that a control is hidden.
  explicit TMainWindow(TOnDestroy onDestroy = TOnDestroy::odStay,
                       const TDpiFunctions& dpiFunctions = SystemDpiFunctions());
  ~TMainWindow() override;

  // Handles one message taken from the thread's queue, with the keyboard interface of a
  // dialog: Tab between the controls (edit, browse button, memo, Check button), Enter
  // presses the focused button, Alt with the label's underlined letter to the folder edit,
  // with the Check button's to a run, in any keyboard layout (the letter's key on the Russian
  // keyboard counts as the letter).
  void DispatchQueuedMessage(MSG& message);

  // Null once the window is destroyed.
  HWND Handle() const { return FWindow.get(); }
  HWND Label() const { return FLabel; }
  TFolderEdit& FolderEdit() { return *FFolderEdit; }
  HWND Button() const { return FButton; }
  HWND Memo() const { return FMemo; }
  // The memo's label: shown nowhere, it gives the memo its name for screen readers.
  HWND MemoLabel() const { return FMemoLabel; }
  HWND StatusBar() const { return FStatusBar; }
  UINT Dpi() const { return FDpi; }

 protected:
  // Shows a modal box owned by the window with an OK button (MessageBoxW); returns when it is
  // closed. `icon` is MB_ICONERROR or MB_ICONINFORMATION. The run's closing box and the
  // default error handling both come through here.
  virtual void PresentMessageBox(const std::wstring& text, const std::wstring& caption, UINT icon);

  // What the run session needs of the window.
  std::string ReadFolderText() override;
  void WriteFolderText(std::string_view folder) override;
  void EnableRunControls(bool enabled) noexcept override;
  void ReplaceMemoText(std::string_view text) override;
  void AppendMemoLines(std::span<const std::string> lines) override;
  void ProcessPendingEvents() override;
  void ShowBox(std::string_view text, std::string_view caption, TMessageIcon icon) override;
  void CloseWindow() override;
  void ShowStatusText(std::string_view text) override;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK MemoProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                   UINT_PTR id, DWORD_PTR self);
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void CreateControls();
  // Fonts and places for `dpi`.
  void ApplyDpi(UINT dpi);
  // Places the controls for the current client size, following their anchors.
  void LayOutControls();
  // The control that has the focus is kept, to be given it back after a run and when the
  // window is active again.
  void RememberFocus() noexcept;
  // A key message of the window's keyboard interface: true when it has been acted on.
  bool HandleKey(const MSG& message);
  void MoveFocusInTabOrder(bool backwards);
  // Alt and `key` (the character the layout gives, and the key's scan code): true when it is
  // a control's underlined letter and has been acted on.
  bool HandleMnemonic(wchar_t key, unsigned scanCode);
  void RestoreFocus() noexcept;
  // Tells the session on which of the memo's lines the caret is.
  void ReportMemoCaret() noexcept;

  TOnDestroy FOnDestroy;
  const TDpiFunctions& FDpiFunctions;
  UINT FDpi = 96;
  TFontHandle FFont;      // Tahoma, for the label, the edit, the button and the status bar
  TFontHandle FMemoFont;  // Lucida Console, Cyrillic
  HWND FLabel = nullptr;  // the controls are the window's children and go with it
  std::unique_ptr<TFolderEdit> FFolderEdit;
  HWND FButton = nullptr;
  HWND FMemoLabel = nullptr;
  HWND FMemo = nullptr;
  HWND FStatusBar = nullptr;
  HWND FLastFocus = nullptr;
  // Declared last, so destroyed first (also when construction fails half-way): the window and
  // its controls go while the fonts and the folder edit they use are still here.
  TWindowHandle FWindow;
};

}  // namespace tarnwick
