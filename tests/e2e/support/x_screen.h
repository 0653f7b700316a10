// The X display as an end-to-end test sees it: windows found by title or
// process, their places, their pixels, clicks, typing and keys (xdotool),
// and screenshots of what a person would see.
#ifndef QEL_TESTS_E2E_SUPPORT_X_SCREEN_H_
#define QEL_TESTS_E2E_SUPPORT_X_SCREEN_H_

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace e2e {

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

struct Rgb {
  int r = 0, g = 0, b = 0;
};

// What a command prints, or "" when it fails.
std::string CommandOutput(const std::string& command);

// The windows of process `pid` (any process when 0) whose titles match the
// regular expression `pattern` (its top-level windows when empty), oldest
// first; only those shown when `visible`.
std::vector<std::string> FindWindows(const std::string& pattern, pid_t pid, bool visible = true);
// The first shown window whose title matches, or "".
std::string FindVisible(const std::string& pattern, pid_t pid = 0);

Geometry GeometryOf(const std::string& window);

// The colours the skin paints with.
bool Blue(Rgb c);    // buttons, the ticked box, the progress bar
bool Orange(Rgb c);  // the warning sign
bool Red(Rgb c);     // error tips

// A button found on a window: its box in window coordinates.
struct Button {
  int left = 0, top = 0, right = 0, bottom = 0;
  int center_x() const { return (left + right) / 2; }
  int center_y() const { return (top + bottom) / 2; }
};

class Screen {
 public:
  Screen();
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // Connects to $DISPLAY; false without one.
  bool Open();
  Rgb Pixel(const std::string& window, int x, int y) const;
  // The pixel at `x`,`y` of the window satisfies `test`.
  bool WaitForPixel(const std::string& window,
                    int x,
                    int y,
                    bool (*test)(Rgb),
                    std::chrono::seconds limit = std::chrono::seconds(60)) const;
  // Some pixel of the window's area [left, right) x [top, bottom)
  // satisfies `test`.
  bool WaitForPixelIn(const std::string& window,
                      int left,
                      int top,
                      int right,
                      int bottom,
                      bool (*test)(Rgb),
                      std::chrono::seconds limit = std::chrono::seconds(60)) const;
  // The blue button of a dialog: the first blue run of 20 pixels or more
  // in the column 36 pixels from its right edge (every box puts its primary
  // button there), widened along its top rows. False when none shows
  // within the limit.
  bool WaitForPrimaryButton(const std::string& window,
                            Button* button,
                            std::chrono::seconds limit = std::chrono::seconds(60)) const;

  static bool Click(const std::string& window, int x, int y);
  static bool Click(const std::string& window, const Button& button) {
    return Click(window, button.center_x(), button.center_y());
  }
  // Types `text` into whatever has the keyboard focus.
  static bool Type(const std::string& text);
  // Presses keys such as "ctrl+l" or "Return".
  static bool Key(const std::string& keys);
  static bool Raise(const std::string& window);
  // Raises the window and gives it the keyboard.
  static bool Focus(const std::string& window);
  // The window as it is, as a PNG at `path`.
  static bool Shot(const std::string& window, const std::string& path);
  // The whole screen, the same way.
  bool ShotScreen(const std::string& path) const;

 private:
  struct Connection;
  std::unique_ptr<Connection> connection_;
};

}  // namespace e2e

#endif  // QEL_TESTS_E2E_SUPPORT_X_SCREEN_H_
