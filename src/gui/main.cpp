// Start-up of the Tarnwick window: the application with its title, the main window, the
// event loop until the window is closed.
#include <QApplication>

#include "gui/UErrorBox.h"
#include "gui/UMainForm.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  const QString title = QString::fromUtf8(
      tarnwick::ApplicationTitle.data(), static_cast<qsizetype>(tarnwick::ApplicationTitle.size()));
  QApplication::setApplicationName(title);
  QApplication::setApplicationDisplayName(title);
  // Lets the desktop match the window to the installed tarnwick.desktop (its name and icon).
  QGuiApplication::setDesktopFileName(QStringLiteral("tarnwick"));

  int exitCode = 1;
  tarnwick::RunGuarded(
      [&exitCode] {
        tarnwick::TMainForm mainForm;
        mainForm.show();
        exitCode = QApplication::exec();
      },
      [](const QString& message) { tarnwick::ShowErrorBox(nullptr, message); });
  return exitCode;
}
