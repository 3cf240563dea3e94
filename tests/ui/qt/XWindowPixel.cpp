// Prints the colour of one pixel of an X window, as RRGGBB in hexadecimal, for
// the end-to-end tests, whose X server has no compositor: what the window shows
// there is what the server holds. Usage: x_window_pixel WINDOW-ID X Y
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
  if (argc != 4) {
    std::fputs("usage: x_window_pixel WINDOW-ID X Y\n", stderr);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fputs("x_window_pixel: cannot open the display\n", stderr);
    return 1;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  const int x = std::atoi(argv[2]);
  const int y = std::atoi(argv[3]);
  XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) {
    std::fputs("x_window_pixel: cannot read the window\n", stderr);
    XCloseDisplay(display);
    return 1;
  }
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, window, &attributes);
  XColor colour{};
  colour.pixel = XGetPixel(image, 0, 0);
  XQueryColor(display, attributes.colormap, &colour);
  std::printf("%02x%02x%02x\n", colour.red >> 8, colour.green >> 8, colour.blue >> 8);
  XDestroyImage(image);
  XCloseDisplay(display);
  return 0;
}
