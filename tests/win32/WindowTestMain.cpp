// The window tests' start-up: COM and the common controls, as the program has them.
#include <gtest/gtest.h>

#include "win32/UWin32Handles.h"

#include <commctrl.h>

int main(int argc, char** argv) {
  const tarnwick::TComApartment com;
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
