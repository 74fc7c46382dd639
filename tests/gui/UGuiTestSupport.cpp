/*
 * Lets tests drive the main window with nobody at the screen. The form records each box and runs
 * the test's hooks before memo changes reach the base class, so a test can look or throw at that
 * point. Dialogs that do open are found and answered from a timer, which keeps firing inside a
 * dialog's own event loop. The rest sets up the surroundings: environment variables, small
 * installations and the console check.
 */
#include "UGuiTestSupport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDialog>
#include <QProcess>
#include <QStringList>
#include <filesystem>

#include "support/UTempFolder.h"
#include "support/UZipWriter.h"

namespace tarnwick::test {

void TTestForm::PresentMessageBox(const QString& text, const QString& caption,
                                  QMessageBox::Icon icon) {
  // Recording comes first, so a box is kept even when FOnBox throws; the hook is given the stored
  // entry.
  FBoxes.push_back({text, caption, icon});
  if (FOnBox) {
    FOnBox(FBoxes.back());
  }
}

void TTestForm::ReplaceMemoText(std::string_view text) {
  // A throw here leaves the base class uncalled, so the memo keeps its text.
  if (FBeforeReplace) {
    FBeforeReplace();
  }
  TMainForm::ReplaceMemoText(text);
}

void TTestForm::AppendMemoLines(std::span<const std::string> lines) {
  if (FBeforeAppend) {
    FBeforeAppend();
  }
  TMainForm::AppendMemoLines(lines);
}

void PrintTo(const TShownBox& box, std::ostream* out) {
  *out << "{\"" << box.Text.toStdString() << "\", \"" << box.Caption.toStdString() << "\", icon "
       << static_cast<int>(box.Icon) << "}";
}

TEnvironmentVariable::TEnvironmentVariable(const char* name, const QByteArray& value)
    : FName(name) {
  // FOld stays empty for an unset variable but holds an empty text for one set to nothing, so the
  // destructor knows whether to restore or unset.
  if (qEnvironmentVariableIsSet(name)) {
    FOld = qgetenv(name);
  }
  qputenv(name, value);
}

TEnvironmentVariable::~TEnvironmentVariable() {
  if (FOld) {
    qputenv(FName, *FOld);
  } else {
    qunsetenv(FName);
  }
}

TConsoleResult RunConsoleCheck(const std::string& folder, const QStringList& options) {
  QProcess console;
  console.setProgram(QString::fromUtf8(TARNWICK_CHECK_PROGRAM));
  console.setArguments(options + QStringList{QString::fromUtf8(folder)});
  console.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  console.start();
  console.waitForFinished(120'000);
  return {console.readAllStandardOutput(),
          console.exitStatus() == QProcess::NormalExit ? console.exitCode() : -1};
}

QString FromUtf8(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string WriteStockInstallation(const std::string& root) {
  const auto write = [&root](const std::string& relative, const std::string& bytes) {
    const std::string path = root + "/" + relative;
    // Folders that exist already are no error, so the archives can share data.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteBytes(path, bytes);
  };
  write("data/data.pak", MakeZip({"GameMechanics/Unit/Peasant.xdb", "UI/menu.xdb"}));
  write("data/texts.pak", MakeZip({"Text/intro.txt"}));
  write("data/sound.pak", MakeZip({"Sounds/theme.ogg"}));
  write("data/soundsfx.pak", MakeZip({"SoundFX/hit.wav"}));
  write("data/a2p1-data.pak", MakeZip({"GameMechanics/Unit/Knight.xdb"}));
  write("data/a2p1-texts.pak", MakeZip({"Text/A1/intro.txt"}));
  write("profiles/autoexec.cfg", "");
  return root;
}

QWidget* FindShownDialog() {
  if (QWidget* modal = QApplication::activeModalWidget()) {
    return modal;
  }
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (qobject_cast<QDialog*>(widget) != nullptr && widget->isVisible()) {
      return widget;
    }
  }
  return nullptr;
}

TDialogAnswerer::TDialogAnswerer(std::function<void(QWidget& dialog)> answer)
    : FAnswer(std::move(answer)) {
  QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
  FTimer.start(10);
}

void TDialogAnswerer::Poll() {
  QWidget* dialog = FindShownDialog();
  if (dialog == nullptr) {
    return;
  }
  ++FSeen;
  // The dialog is used again after the answer, so the answer must close it without deleting it.
  FAnswer(*dialog);
  if (dialog->isVisible()) {
    ADD_FAILURE() << "a dialog was left unanswered: " << dialog->metaObject()->className();
    // Rejecting ends a QDialog's exec(); close() also covers an active modal widget of another
    // class.
    if (auto* modal = qobject_cast<QDialog*>(dialog)) {
      modal->reject();
    }
    dialog->close();
  }
}

std::string SampleInstallation() {
  return TARNWICK_SAMPLE_INSTALL;
}

}  // namespace tarnwick::test

// In the global namespace because GoogleTest finds PrintTo by the argument's type, and QString
// lives there.
void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}
