// The window tests' start-up: a screen of their own, then COM and the common controls, as the
// program has them. Only for a run of tests: listing them (as the build does, without a
// display) makes no window.
#include <gtest/gtest.h>

#include <exception>
#include <optional>

#include "UWindowTestSupport.h"
#include "win32/UWin32Handles.h"

#include <commctrl.h>

namespace {

class TWindowTestEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    // Before COM, which may make a window of its own on the thread's desktop.
    try {
      FDesktop.emplace();
    } catch (const std::exception& error) {
      GTEST_FAIL() << error.what();
    }
    FCom.emplace();
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
  }
  void TearDown() override {
    FCom.reset();
    FDesktop.reset();
  }

 private:
  std::optional<tarnwick::test::TOwnDesktop> FDesktop;
  std::optional<tarnwick::TComApartment> FCom;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new TWindowTestEnvironment);  // gtest owns it
  return RUN_ALL_TESTS();
}
