// The window's tests share one application on the offscreen platform: no display is needed.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  // A test closes windows; the application is not to end with them.
  QApplication::setQuitOnLastWindowClosed(false);
  return RUN_ALL_TESTS();
}
