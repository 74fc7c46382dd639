// The Tarnwick window: a label, the folder edit, the Check button, the log memo and an empty
// status bar around the engine's check run. The run's logic is the engine's (TCheckRun); the
// window only provides what a run needs of it: the memo's lines, the handling of pending
// events between lines, and the owner of the closing message box.
#pragma once

#include <QElapsedTimer>
#include <QMessageBox>
#include <QWidget>
#include <string>
#include <string_view>

#include "engine/UCheckRun.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;

namespace tarnwick {

class TDirectoryEdit;

// The client area the controls' places are given for, and the window's initial size.
inline constexpr int DesignClientWidth = 767;
inline constexpr int DesignClientHeight = 483;

class TMainForm : public QWidget, protected TCheckWindow, protected TMemoLines {
  Q_OBJECT

 public:
  // Builds the window (centred, its client area at the design size, the banner in the memo)
  // and runs FormCreate; an error there is shown by the default error handling.
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  // Creation handler: prefills the folder edit from the registry (the campaign file type's
  // open command first, then the executable's App Paths entry); leaves it empty when neither
  // names a folder. Errors are raised to the caller.
  void FormCreate();

  // Click handler of Button1: disables the edit and the button, normalises the edit's text
  // and runs the check on it; enables both again on every path. Errors are raised to the
  // caller (the button's connection shows them by the default error handling).
  void Button1Click();

  // The banner the memo is reset to at the start of each run, with the platform's breaks.
  const std::string& Banner() const { return FCheckRun.Banner(); }
  // True while a run is going on.
  bool IsRunning() const { return FRunning; }

  // The controls, owned by the window.
  QLabel* const lblTorvanePath;
  TDirectoryEdit* const JvDirectoryEdit1;
  QPushButton* const Button1;
  QPlainTextEdit* const Memo1;
  QStatusBar* const StatusBar1;

 protected:
  // Shows a modal box owned by the window with an OK button; returns when it is closed.
  // Both the run's closing box and the default error handling come through here.
  virtual void PresentMessageBox(const QString& text, const QString& caption,
                                 QMessageBox::Icon icon);

  // What the run needs of its window.
  TMemoLines& MemoLines() override { return *this; }
  void ProcessPendingMessages() override;
  void ShowMessageBox(std::string_view text, std::string_view caption, TMessageIcon icon) override;

  // The memo's lines: the whole text replaced, or one line appended at the end. Appended
  // lines reach the memo in batches, each time pending events are handled, before the box,
  // and when the run ends, so that a run of thousands of lines costs little more than the
  // check itself; between those points the memo may lag behind by a few milliseconds.
  void SetText(std::string_view text) override;
  void Append(std::string_view line) override;

  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  class TRunningState;

  // Places the controls for the current client size, following their anchors.
  void LayOutControls();
  // Puts the lines appended since the last time into the memo.
  void FlushPendingLines();
  // Scrolls the memo so that its last line is visible.
  void KeepNewestLineInView();
  // The default error handling: a box with the error's message, "Tarnwick" and the error icon.
  void ShowDefaultError(const QString& message);
  // The Check button's connection: the click guarded, then a close asked for during it.
  void OnButton1Clicked();

  TCheckRun FCheckRun;
  QString FPendingLines;  // appended, not yet in the memo
  QElapsedTimer FSinceEventsProcessed;
  bool FRunning = false;
  bool FCloseRequested = false;
};

}  // namespace tarnwick
