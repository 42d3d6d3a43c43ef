// Counts the pixels of a rectangle of an X window that are not white: what the window
// has painted there besides a white background (text, a theme's grey, a border). The
// window checks read a control's look from it where the page's computed style cannot
// tell (a select drawn by the platform's theme computes the page's white all the same).
//
// Usage: painted_pixels WINDOW_ID X Y WIDTH HEIGHT   (the window's own pixels; the id
// decimal or 0x-hex, as xdotool prints it). Prints the count; a rectangle that does not
// lie wholly inside the window is an error.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: painted_pixels WINDOW_ID X Y WIDTH HEIGHT\n");
    return 2;
  }
  const Window window = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
  const int x = std::atoi(argv[2]);
  const int y = std::atoi(argv[3]);
  const int width = std::atoi(argv[4]);
  const int height = std::atoi(argv[5]);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "painted_pixels: cannot open the display\n");
    return 1;
  }
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0 || x < 0 || y < 0 || width <= 0 || height <= 0 ||
      x + width > attributes.width || y + height > attributes.height) {
    std::fprintf(stderr, "painted_pixels: the rectangle is not inside the window\n");
    XCloseDisplay(display);
    return 1;
  }
  XImage* image = XGetImage(display, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap);
  if (image == nullptr) {
    std::fprintf(stderr, "painted_pixels: cannot read the window\n");
    XCloseDisplay(display);
    return 1;
  }
  // A pixel is white when each of its channels is: anti-aliasing at the rectangle's edge
  // of a white area stays within this.
  constexpr unsigned long near_white = 250;
  long painted = 0;
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      const unsigned long pixel = XGetPixel(image, column, row);
      const unsigned long red = (pixel & image->red_mask) >> __builtin_ctzl(image->red_mask);
      const unsigned long green = (pixel & image->green_mask) >> __builtin_ctzl(image->green_mask);
      const unsigned long blue = (pixel & image->blue_mask) >> __builtin_ctzl(image->blue_mask);
      if (red < near_white || green < near_white || blue < near_white) ++painted;
    }
  }
  std::printf("%ld\n", painted);
  XDestroyImage(image);
  XCloseDisplay(display);
  return 0;
}
