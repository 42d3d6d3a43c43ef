// The compiled-in window icon: opaque, 32 x 32, and the motif of the icon files.
#include "config/window_icon.h"

#include <gtest/gtest.h>

#include <utility>

namespace tv {
namespace {

// The pixel at (x, y) of the window icon.
struct Rgba {
  int r, g, b, a;
};
Rgba icon_pixel(int x, int y) {
  const unsigned char* p = APP_WINDOW_ICON.data() + (y * kAppWindowIconSize + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}
bool is_white(Rgba p) { return p.r == 255 && p.g == 255 && p.b == 255; }
// Clearly green: green dominates red and blue.
bool is_green(Rgba p) { return p.g > p.r + 30 && p.g > p.b + 20; }
// Dark green: green and dark.
bool is_dark_green(Rgba p) { return is_green(p) && p.g < 130; }

TEST(AppWindowIconTest, IsAnOpaqueDocumentWithACheckMark) {
  static_assert(sizeof(APP_WINDOW_ICON) == 32 * 32 * 4);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) EXPECT_EQ(icon_pixel(x, y).a, 255) << x << "," << y;
  }

  // White ground around the sheet: the corners and the side margins.
  for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}, {2, 16}, {29, 16}}) {
    EXPECT_TRUE(is_white(icon_pixel(x, y))) << x << "," << y;
  }

  // An upright sheet: a green border crossed on the middle row and column.
  int border_row = 0, border_column = 0;
  for (int x = 0; x < 32; ++x) border_row += is_green(icon_pixel(x, 16)) ? 1 : 0;
  for (int y = 0; y < 32; ++y) border_column += is_green(icon_pixel(16, y)) ? 1 : 0;
  EXPECT_GE(border_row, 2);
  EXPECT_GE(border_column, 2);

  // The check mark is dark green and lies in the lower half; the upper half has none.
  int dark_upper = 0, dark_lower = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      if (is_dark_green(icon_pixel(x, y))) (y < 16 ? dark_upper : dark_lower) += 1;
    }
  }
  EXPECT_EQ(dark_upper, 0);
  EXPECT_GE(dark_lower, 25);

  // Text lines in the upper half: greyish pixels, neither white nor clearly green.
  int grey_upper = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 32; ++x) {
      Rgba p = icon_pixel(x, y);
      if (!is_white(p) && p.r < 200 && p.r > 60 && p.g - p.r < 40) ++grey_upper;
    }
  }
  EXPECT_GE(grey_upper, 10);
}

}  // namespace
}  // namespace tv
