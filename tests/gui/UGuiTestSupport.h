// What the window's tests share: the window with its boxes captured instead of shown, an
// environment variable set for one test, the console check run as a program, and small
// installations written into temporary folders.
#pragma once

#include <QByteArray>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "gui/UMainForm.h"

namespace tarnwick::test {

class TTempFolder;

// A message box as the window would have shown it.
struct TShownBox {
  QString Text;
  QString Caption;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  bool operator==(const TShownBox&) const = default;
};
void PrintTo(const TShownBox& box, std::ostream* out);

// The main window with its boxes recorded rather than shown, and hooks into the run.
class TTestForm final : public TMainForm {
 public:
  std::vector<TShownBox> FBoxes;
  // Called before each batch of lines reaches the memo (may throw to make the run fail there).
  std::function<void()> FBeforeAppend;
  // Called before the memo is reset (may throw).
  std::function<void()> FBeforeReplace;
  // Called when a box is to be shown, after it is recorded (may throw).
  std::function<void(const TShownBox& box)> FOnBox;

 protected:
  void PresentMessageBox(const QString& text, const QString& caption,
                         QMessageBox::Icon icon) override;
  void ReplaceMemoText(std::string_view text) override;
  void AppendMemoLines(std::span<const std::string> lines) override;
};

// Sets an environment variable for the life of the object, then puts back what was there.
class TEnvironmentVariable {
 public:
  TEnvironmentVariable(const char* name, const QByteArray& value);
  TEnvironmentVariable(const TEnvironmentVariable&) = delete;
  TEnvironmentVariable& operator=(const TEnvironmentVariable&) = delete;
  ~TEnvironmentVariable();

 private:
  const char* FName;
  std::optional<QByteArray> FOld;
};

// What the console check wrote and how it ended.
struct TConsoleResult {
  QByteArray Out;
  int ExitCode = -1;
};

// Runs the console check on `folder`, with `options` before it, and waits for it.
TConsoleResult RunConsoleCheck(const std::string& folder, const QStringList& options = {});

// Text as the window shows it: UTF-8 decoded, bad bytes as replacement characters.
QString FromUtf8(std::string_view utf8);

// Writes an installation holding the six stock archives and nothing that modifies the game
// into `root`; returns `root`.
std::string WriteStockInstallation(const std::string& root);

// The dialog on screen: the active modal one, else any shown top-level dialog (so that a
// test answering dialogs from a timer cannot hang on one that is wrongly not modal).
QWidget* FindShownDialog();

// Answers dialogs from a timer while the code under test waits in one. `answer` is given
// each dialog shown and is to close it; a dialog it leaves open (one of another kind, say)
// fails the test and is closed here, so a test never waits on a dialog nobody answers.
class TDialogAnswerer {
 public:
  explicit TDialogAnswerer(std::function<void(QWidget& dialog)> answer);
  TDialogAnswerer(const TDialogAnswerer&) = delete;
  TDialogAnswerer& operator=(const TDialogAnswerer&) = delete;

  // How many dialogs were shown.
  int Seen() const { return FSeen; }

 private:
  void Poll();

  std::function<void(QWidget& dialog)> FAnswer;
  QTimer FTimer;
  int FSeen = 0;
};

// The sample installation the build writes.
std::string SampleInstallation();

}  // namespace tarnwick::test

// Test failures show texts as UTF-8.
void PrintTo(const QString& text, std::ostream* out);
