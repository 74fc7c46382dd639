// The windows' design: the banner, and the controls' places for any client size and DPI.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "support/UExpectedReport.h"
#include "window/UFormDesign.h"

namespace tarnwick {

// Test failures show a rectangle as its four numbers.
void PrintTo(const TControlRect& rect, std::ostream* out);
void PrintTo(const TControlRect& rect, std::ostream* out) {
  *out << "{" << rect.Left << ", " << rect.Top << ", " << rect.Width << ", " << rect.Height << "}";
}

}  // namespace tarnwick

namespace tarnwick::test {
namespace {

TEST(Banner, SevenLinesEachEndingWithALineBreak) {
  const std::string banner = MakeBanner();
  EXPECT_EQ(banner.rfind(WithPlatformLineBreaks("Tarnwick\nVersion :  1.0\n\n"), 0), 0u);
  EXPECT_EQ(std::count(banner.begin(), banner.end(), '\n'), 7);
  EXPECT_TRUE(banner.ends_with(WithPlatformLineBreaks("\n\n\n")));
}

// Lengths are scaled as Windows scales them: to the nearest pixel, halves up.
TEST(FormDesign, ScalesToTheNearestPixel) {
  struct TCase {
    int FDesign;
    unsigned FDpi;
    int FScaled;
  } cases[] = {{13, 96, 13}, {13, 144, 20}, {11, 120, 14}, {767, 144, 1151},
               {1, 48, 1},   {1, 47, 0},    {0, 192, 0},   {-13, 144, -20}};
  for (const TCase& test : cases) {
    EXPECT_EQ(ScaleToDpi(test.FDesign, test.FDpi), test.FScaled)
        << test.FDesign << " at " << test.FDpi;
  }
}

// Each control follows its anchors: stretched, moved, or kept where it is, never of a
// negative size; at another DPI from its scaled place.
TEST(FormDesign, ControlsFollowTheirAnchors) {
  struct TCase {
    const char* FWhat;
    TControlPlace FPlace;
    int FWidth, FHeight;
    unsigned FDpi;
    TControlRect FRect;
  };
  const TCase cases[] = {
      {"label, larger", LabelPlace, 1000, 700, 96, {8, 10, 165, 13}},
      {"edit, larger", EditPlace, 1000, 700, 96, {8, 29, 903, 21}},
      {"edit, too small", EditPlace, 60, 40, 96, {8, 29, 0, 21}},
      {"button, larger", ButtonPlace, 1000, 700, 96, {917, 27, 75, 25}},
      {"button, smaller", ButtonPlace, 400, 120, 96, {317, 27, 75, 25}},
      {"memo, larger", MemoPlace, 1000, 700, 96, {8, 56, 984, 619}},
      {"memo, too small", MemoPlace, 60, 40, 96, {8, 56, 44, 0}},
      {"status bar, larger", StatusBarPlace, 1000, 700, 96, {0, 681, 1000, 19}},
      {"edit, design size at 144", EditPlace, 1151, 725, 144, {12, 44, 1005, 32}},
      {"button, larger at 144", ButtonPlace, 1400, 900, 144, {1275, 41, 113, 38}},
      {"memo, larger at 144", MemoPlace, 1400, 900, 144, {12, 84, 1376, 778}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.FWhat);
    EXPECT_EQ(FollowAnchors(test.FPlace, test.FWidth, test.FHeight, test.FDpi), test.FRect);
  }
}

}  // namespace
}  // namespace tarnwick::test
