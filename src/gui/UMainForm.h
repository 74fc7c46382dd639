// The Tarnwick window on Qt: a label, the folder edit, the Check button, the log memo and a
// status bar (the reason of the verdict under the memo's caret) around the windows' run
// session. How runs go (the prefill, the running state, pending events, the memo's batches, a
// close during a run, the default error handling, the reasons) is the session's
// (TRunSession), and the texts and the controls' places are the windows' design
// (UFormDesign); this window only creates the controls, converts text at its edge and
// provides the session's edit, memo, events, boxes, status bar and closing, and the memo's
// caret line.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <string>
#include <string_view>

#include "window/UFormDesign.h"
#include "window/URunSession.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;

namespace tarnwick {

class TDirectoryEdit;

// Where a window whose client area is `client` opens on a screen whose free area (without
// panels and docks) is `available`, `frame` being the window manager's frame around the
// client area: the client area no larger than fits with its frame, and the frame centred.
QRect PlaceInAvailableGeometry(const QRect& available, const QSize& client, const QMargins& frame);

// The memo's font: `family` at `pixelSize` where it is installed, else the system's
// monospace family, else any fixed-pitch family installed; the report's columns need one.
QFont FixedPitchFont(const QString& family, int pixelSize);

class TMainForm : public QWidget, public TRunSession {
  Q_OBJECT

 public:
  // Builds the window (centred on the screen's available area, its client area at the design
  // size where that fits, the banner in the memo) and runs FormCreate; an error there is
  // shown by the default error handling. Alt with the key that carries П (G in a Latin
  // layout) moves to the folder edit, with the one that carries р (H) checks, whichever
  // layout is active; Enter presses the focused button. The control that had the focus gets
  // it back after a run.
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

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

  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // Places the controls for the current client size, following their anchors.
  void LayOutControls();
  // Tells the session on which of the memo's lines the caret is.
  void ReportMemoCaret();
  // Scrolls the memo so that its last line is visible.
  void KeepNewestLineInView();

  // The control that had the focus when a run began (disabling it dropped the focus).
  QPointer<QWidget> FLastFocus;
};

}  // namespace tarnwick
