// The default window icon, compiled in: the pixels of native/icons/32x32.png, written
// into window_icon.cpp by native/icons/make_icons.py.
#pragma once

#include <array>

namespace tv {

// The default window icon: 32 x 32 pixels, RGBA with 8 bits per channel, rows from the
// top, every pixel opaque.
inline constexpr int kAppWindowIconSize = 32;
extern const std::array<unsigned char, 4096> APP_WINDOW_ICON;

}  // namespace tv
