#include "e2e/support/x_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "integration/installer/run_tool.h"
#include "support/wait_for.h"

// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace e2e {

namespace {

// `text` as one word of a shell command.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

bool Run(const std::string& command) {
  return system(command.c_str()) == 0;
}

bool ShotArea(const Geometry& g, const std::string& path) {
  std::string command = BinPath("screen-shot") + " " + Quoted(path) + " " + std::to_string(g.x) +
                        " " + std::to_string(g.y) + " " + std::to_string(g.width) + " " +
                        std::to_string(g.height);
  std::error_code error;
  return Run(command) && std::filesystem::file_size(path, error) > 1000;
}

}  // namespace

std::string CommandOutput(const std::string& command) {
  std::string text;
  FILE* out = popen(command.c_str(), "r");
  if (!out)
    return text;
  char buffer[512];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof(buffer), out)) > 0)
    text.append(buffer, n);
  return pclose(out) == 0 ? text : "";
}

std::vector<std::string> FindWindows(const std::string& pattern, pid_t pid, bool visible) {
  std::string command = "xdotool search";
  if (visible)
    command += " --onlyvisible";
  if (pid)
    command += " --pid " + std::to_string(pid);
  // A name pattern, even an empty one, also matches the child windows of
  // the toolkit's; without one only the top-level windows come.
  if (!pattern.empty())
    command += " --name " + Quoted(pattern);
  std::istringstream found(CommandOutput(command + " 2>/dev/null"));
  std::vector<std::string> windows;
  std::string line;
  while (std::getline(found, line)) {
    if (!line.empty())
      windows.push_back(line);
  }
  return windows;
}

std::string FindVisible(const std::string& pattern, pid_t pid) {
  std::vector<std::string> windows = FindWindows(pattern, pid);
  return windows.empty() ? "" : windows.front();
}

namespace {

// A window may close between two questions about it: its errors make the
// question fail instead of ending the test process.
int IgnoreError(Display*, XErrorEvent*) {
  return 0;
}

// One connection of the test process for window questions, opened on first
// use: asking Xlib is far cheaper than starting xdotool on every poll.
Display* QueryDisplay() {
  static Display* display = [] {
    XSetErrorHandler(IgnoreError);
    return XOpenDisplay(nullptr);
  }();
  return display;
}

}  // namespace

// As `xdotool getwindowgeometry` tells it: the window's place on the root
// window and its size; all zero for a window that is gone.
Geometry GeometryOf(const std::string& window) {
  Geometry g;
  Display* display = QueryDisplay();
  Window id = strtoul(window.c_str(), nullptr, 10);
  XWindowAttributes attributes;
  if (!display || id == 0 || !XGetWindowAttributes(display, id, &attributes))
    return g;
  Window root = 0, parent = 0, child = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, id, &root, &parent, &children, &count) && children)
    XFree(children);
  if (parent == attributes.root) {
    g.x = attributes.x;
    g.y = attributes.y;
  } else {
    XTranslateCoordinates(display, id, attributes.root, 0, 0, &g.x, &g.y, &child);
  }
  g.width = attributes.width;
  g.height = attributes.height;
  return g;
}

bool Blue(Rgb c) {
  return c.b > 200 && c.r < 120;
}
bool Orange(Rgb c) {
  return c.r > 200 && c.g > 100 && c.g < 200 && c.b < 100;
}
bool Red(Rgb c) {
  return c.r > 200 && c.g < 80 && c.b < 80;
}

struct Screen::Connection {
  ~Connection() {
    if (display)
      XCloseDisplay(display);
  }
  // The pixels of the window's rectangle on the screen, row by row.
  std::vector<Rgb> Grab(const Geometry& g) const {
    std::vector<Rgb> pixels;
    if (g.width <= 0 || g.height <= 0)
      return pixels;
    XImage* image =
        XGetImage(display, DefaultRootWindow(display), g.x, g.y, static_cast<unsigned>(g.width),
                  static_cast<unsigned>(g.height), AllPlanes, ZPixmap);
    if (!image)
      return pixels;
    pixels.reserve(static_cast<size_t>(g.width) * g.height);
    for (int y = 0; y < g.height; ++y) {
      for (int x = 0; x < g.width; ++x) {
        unsigned long pixel = XGetPixel(image, x, y);
        pixels.push_back(Rgb{static_cast<int>((pixel >> 16) & 0xff),
                             static_cast<int>((pixel >> 8) & 0xff),
                             static_cast<int>(pixel & 0xff)});
      }
    }
    XDestroyImage(image);
    return pixels;
  }
  Display* display = nullptr;
};

Screen::Screen() = default;
Screen::~Screen() = default;

bool Screen::Open() {
  connection_ = std::make_unique<Connection>();
  connection_->display = XOpenDisplay(nullptr);
  return connection_->display != nullptr;
}

Rgb Screen::Pixel(const std::string& window, int x, int y) const {
  Geometry g = GeometryOf(window);
  std::vector<Rgb> one = connection_->Grab(Geometry{g.x + x, g.y + y, 1, 1});
  return one.empty() ? Rgb{} : one.front();
}

bool Screen::WaitForPixel(const std::string& window,
                          int x,
                          int y,
                          bool (*test)(Rgb),
                          std::chrono::seconds limit) const {
  return WaitFor([&] { return test(Pixel(window, x, y)); }, limit);
}

bool Screen::WaitForPixelIn(const std::string& window,
                            int left,
                            int top,
                            int right,
                            int bottom,
                            bool (*test)(Rgb),
                            std::chrono::seconds limit) const {
  return WaitFor(
      [&] {
        Geometry g = GeometryOf(window);
        std::vector<Rgb> pixels =
            connection_->Grab(Geometry{g.x + left, g.y + top, right - left, bottom - top});
        return std::any_of(pixels.begin(), pixels.end(), test);
      },
      limit);
}

bool Screen::WaitForPrimaryButton(const std::string& window,
                                  Button* button,
                                  std::chrono::seconds limit) const {
  return WaitFor(
      [&] {
        Geometry g = GeometryOf(window);
        std::vector<Rgb> pixels = connection_->Grab(g);
        if (pixels.empty())
          return false;
        auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * g.width + x]; };
        int column = g.width - 36;
        if (column < 0)
          return false;
        // The first blue run of 20 pixels or more: a blue icon or line
        // above it is no button.
        int top = 0, bottom = 0;
        for (int y = 0; y < g.height && bottom - top < 20; y = bottom + 1) {
          top = y;
          while (top < g.height && !Blue(at(column, top)))
            ++top;
          bottom = top;
          while (bottom < g.height && Blue(at(column, bottom)))
            ++bottom;
        }
        if (bottom - top < 20)
          return false;
        // Three rows down the run is above the text and below the rounding.
        int row = top + 3;
        int left = column, right = column;
        while (left > 0 && Blue(at(left - 1, row)))
          --left;
        while (right + 1 < g.width && Blue(at(right + 1, row)))
          ++right;
        *button = Button{left, top, right + 1, bottom};
        return true;
      },
      limit);
}

bool Screen::Click(const std::string& window, int x, int y) {
  return Run("xdotool mousemove --window " + window + " " + std::to_string(x) + " " +
             std::to_string(y) + " click 1");
}

bool Screen::Type(const std::string& text) {
  return Run("xdotool type --delay 20 -- " + Quoted(text));
}

bool Screen::Key(const std::string& keys) {
  return Run("xdotool key --delay 50 " + keys);
}

bool Screen::Raise(const std::string& window) {
  return Run("xdotool windowraise " + window);
}

bool Screen::Focus(const std::string& window) {
  return Run("xdotool windowraise " + window + " windowfocus --sync " + window);
}

bool Screen::Shot(const std::string& window, const std::string& path) {
  return ShotArea(GeometryOf(window), path);
}

bool Screen::ShotScreen(const std::string& path) const {
  Display* display = connection_->display;
  int screen = DefaultScreen(display);
  return ShotArea(Geometry{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)},
                  path);
}

}  // namespace e2e
