// Start-up of the Tarnwick window: the application with its title, the main window, the
// event loop until the window is closed.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "gui/UErrorBox.h"
#include "gui/UMainForm.h"
#include "platform/UProcessHeap.h"

namespace {

constexpr int ExitNoDisplay = 2;

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Where nothing names a display or a platform for the window, Qt would abort with a message
// that suggests reinstalling it (and a core dump where those are kept).
bool HasNoDisplay(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "-platform") {
      return false;
    }
  }
  return !IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY") && !IsSet("QT_QPA_PLATFORM");
}

}  // namespace

int main(int argc, char* argv[]) {
  if (HasNoDisplay(argc, argv)) {
    std::fputs(
        "tarnwick: the window needs a desktop session (no display found); "
        "tarnwick-check runs the same check without one\n",
        stderr);
    return ExitNoDisplay;
  }
  tarnwick::KeepFreedMemoryForReuse();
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
