// A person without a mouse installs the product: the real installer's window
// under a display (Xvfb in CI) against the test world, driven by key presses
// alone (xdotool): Tab to the agreement, Space, Shift+Tab to Install, Enter;
// the product starts. The screen's pixels tell where the focus mark is; the
// screenshots stay in build/e2e/keyboard/.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "foundation/file_util.h"
#include "integration/installer/run_tool.h"
#include "support/sysroot.h"
#include "support/wait_for.h"
#include "support/world.h"

// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr const char* kPackage = "vantorix-setup";

// What a command prints, or "" when it fails.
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

bool Succeeds(const std::string& command) {
  return system(command.c_str()) == 0;
}

// The window's place on the screen: "X Y WIDTH HEIGHT".
std::string PlaceOf(const std::string& window) {
  std::istringstream lines(CommandOutput("xdotool getwindowgeometry --shell " + window));
  std::string line, x, y, width, height;
  while (std::getline(lines, line)) {
    std::string value = line.substr(line.find('=') + 1);
    if (line.rfind("X=", 0) == 0)
      x = value;
    else if (line.rfind("Y=", 0) == 0)
      y = value;
    else if (line.rfind("WIDTH=", 0) == 0)
      width = value;
    else if (line.rfind("HEIGHT=", 0) == 0)
      height = value;
  }
  return x + " " + y + " " + width + " " + height;
}

class KeyboardInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!getenv("DISPLAY") || !*getenv("DISPLAY"))
      GTEST_SKIP() << "no display (scripts/test runs this under xvfb-run)";
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr) << "cannot open the display " << getenv("DISPLAY");
    std::string error;
    ASSERT_TRUE(world_.Load(&error)) << error;
    world_.Clear(kPackage);
    shots_ = std::string(QEL_BUILD_DIR) + "/e2e/keyboard/";
    std::filesystem::create_directories(shots_);
  }
  void TearDown() override {
    int code = 0;
    if (installer_ > 0 && !ended_ && WaitProcess(installer_, 0, &code) != WaitResult::kExited) {
      kill(installer_, SIGKILL);
      WaitProcess(installer_, 10000, &code);
    }
    if (product_ > 0)
      kill(product_, SIGTERM);
    if (display_)
      XCloseDisplay(display_);
    world_.Clear(kPackage);
  }

  // The installer in normal mode; its window once it shows, or "".
  std::string StartInstaller() {
    std::string installer = box_.Path("/qel-installer");
    ToolResult made =
        RunTool({"python3", QEL_CONFIGURE_INSTALLER, "--fast-waits", "--product", "PrivacyPost=0",
                 getenv("QEL_WORLD_STATE"), BinPath("qel-installer"), installer});
    EXPECT_EQ(made.code, 0) << made.err;
    SpawnOptions options;
    options.stderr_path = box_.Path("/stderr");
    int error = 0;
    EXPECT_TRUE(SpawnProcess({installer}, options, &installer_, &error)) << error;
    std::string window;
    EXPECT_TRUE(WaitFor([&] {
      std::string found = CommandOutput("xdotool search --onlyvisible --pid " +
                                        std::to_string(installer_) + " --name '^Vantorix$'");
      window = found.substr(0, found.find('\n'));
      return !window.empty();
    })) << "no installer window; its standard error: "
        << ReadFile(box_.Path("/stderr"));
    return window;
  }

  // The pixel at window coordinates x, y as 0xRRGGBB.
  unsigned long Pixel(const std::string& window, int x, int y) {
    std::istringstream place(PlaceOf(window));
    int left = 0, top = 0;
    place >> left >> top;
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), left + x, top + y, 1, 1,
                              AllPlanes, ZPixmap);
    if (!image)
      return 0;
    unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
  }
  bool WaitForPixel(const std::string& window, int x, int y, bool (*test)(unsigned long)) {
    return WaitFor([&] { return test(Pixel(window, x, y)); });
  }
  static bool Blue(unsigned long p) { return (p & 0xFF) > 200 && (p >> 16) < 120; }
  static bool Dark(unsigned long p) {
    return (p >> 16) < 80 && ((p >> 8) & 0xFF) < 80 && (p & 0xFF) < 80;
  }
  // build/e2e/keyboard/<name>.png of the window as it is now.
  void Shot(const std::string& window, const std::string& name) {
    std::string path = shots_ + name + ".png";
    EXPECT_TRUE(Succeeds(BinPath("screen-shot") + " " + path + " " + PlaceOf(window))) << path;
  }

  ScopedEnv no_bridge_{"NO_AT_BRIDGE", "1"};
  ScopedEnv settings_{"GSETTINGS_BACKEND", "memory"};
  SysrootSandbox box_;
  TestWorld world_;
  Display* display_ = nullptr;
  std::string shots_;
  pid_t installer_ = 0;
  bool ended_ = false;  // reaped: its pid may belong to another process now
  pid_t product_ = 0;
};

TEST_F(KeyboardInstall, TabSpaceAndEnterInstallTheProduct) {
  std::string window = StartInstaller();
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(Succeeds("xdotool windowraise " + window + " windowfocus --sync " + window));
  // Install: 192 x 40 at 204,265; the agreement box on the row below.
  ASSERT_TRUE(WaitForPixel(window, 300, 285, Blue)) << "no Install button";
  Shot(window, "1_start");

  // Minimise, close, Install, then the agreement; Space ticks it.
  ASSERT_TRUE(Succeeds("xdotool key --delay 30 Tab Tab Tab Tab space"));
  ASSERT_TRUE(WaitForPixel(window, 66, 337, Blue)) << "the agreement box stays empty";
  Shot(window, "2_agreed");

  // Back to Install: its dotted mark runs along 2 pixels inside its top edge.
  ASSERT_TRUE(Succeeds("xdotool key shift+Tab"));
  ASSERT_TRUE(WaitForPixel(window, 300, 267, Dark)) << "no focus mark on Install";
  Shot(window, "3_install_focused");
  ASSERT_TRUE(Succeeds("xdotool key Return"));

  // The product records its start (with its pid) before it opens its window.
  std::string starts_log = box_.Path("/var/lib/vantorix/starts.log");
  ASSERT_TRUE(WaitFor([&] { return ReadFile(starts_log).find('\n') != std::string::npos; }))
      << "the product never started";
  std::string starts = ReadFile(starts_log);
  size_t pid_at = starts.find("\"pid\":");
  ASSERT_NE(pid_at, std::string::npos) << starts;
  product_ = atoi(starts.c_str() + pid_at + 6);
  std::string product;
  ASSERT_TRUE(WaitFor([&] {
    std::string found = CommandOutput("xdotool search --onlyvisible --pid " +
                                      std::to_string(product_) + " --name '^Vantorix [0-9.]+$'");
    product = found.substr(0, found.find('\n'));
    return !product.empty();
  })) << "the product's window never showed";
  Shot(product, "4_product");
  int code = -1;
  ended_ = WaitProcess(installer_, 60000, &code) == WaitResult::kExited;
  EXPECT_TRUE(ended_);
  EXPECT_EQ(code, 0);
}

}  // namespace
