// The window's tests share one application on the offscreen platform, set up as the program
// sets up its own: no display is needed.
#include <gtest/gtest.h>

#include <QApplication>

#include "gui/UApplication.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  tarnwick::SetUpApplication(application);
  // A test closes windows; the application is not to end with them.
  QApplication::setQuitOnLastWindowClosed(false);
  return RUN_ALL_TESTS();
}
