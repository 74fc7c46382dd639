// The window's keyboard tests on a real X display: a virtual one (Xvfb) of their own, started
// here and stopped when they end, so that key presses come through the X server with its
// keyboard layouts as a player's do. Where Xvfb is not installed the tests say so and skip.
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <QApplication>
#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <csignal>

#include "gui/UApplication.h"

namespace {

// An Xvfb on a display number it picks itself; the number, or the empty text when none
// could be started.
QByteArray StartVirtualDisplay(QProcess& server) {
  const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
  if (program.isEmpty()) {
    return {};
  }
  server.setProgram(program);
  server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                       QStringLiteral("0"), QStringLiteral("1024x768x24"),
                       QStringLiteral("-nolisten"), QStringLiteral("tcp")});
  server.setStandardErrorFile(QProcess::nullDevice());
  // The server ends with the tests, also when they crash or are killed.
  server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
  server.start();
  QByteArray number;
  while (!number.endsWith('\n') && server.waitForReadyRead(30'000)) {
    number += server.readAllStandardOutput();
  }
  return number.trimmed();
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QProcess server;
  QByteArray display;
  if (!GTEST_FLAG_GET(list_tests)) {
    display = StartVirtualDisplay(server);
  }
  if (display.isEmpty()) {
    qputenv("QT_QPA_PLATFORM", "offscreen");  // the tests skip: they need X
  } else {
    qputenv("DISPLAY", ":" + display);
    qputenv("QT_QPA_PLATFORM", "xcb");
  }
  int status = 1;
  {
    QApplication application(argc, argv);
    tarnwick::SetUpApplication(application);
    QApplication::setQuitOnLastWindowClosed(false);
    status = RUN_ALL_TESTS();
  }
  if (server.state() != QProcess::NotRunning) {
    server.terminate();
    if (!server.waitForFinished(10'000)) {
      server.kill();
      server.waitForFinished(10'000);
    }
  }
  return status;
}
