// The installer's main window as a person meets it, under a display (Xvfb
// in CI) and against the test world: the start page, a click on the
// agreement and on Install, the progress page while the package comes, and
// the product's own window at the end; or the error page when the package
// cannot be had. xdotool finds the windows and clicks; the screen's pixels
// tell which page shows. Screenshots stay in build/e2e/.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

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

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

struct Rgb {
  int r = 0, g = 0, b = 0;
};

// What a command prints, or "" when it fails.
std::string Output(const std::string& command) {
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

// The first visible window whose title matches `pattern` (of process `pid`
// when not 0), or "".
std::string FindVisible(const std::string& pattern, pid_t pid = 0) {
  std::string command = "xdotool search --onlyvisible";
  if (pid)
    command += " --pid " + std::to_string(pid);
  std::string found = Output(command + " --name '" + pattern + "' 2>/dev/null");
  return found.substr(0, found.find('\n'));
}

Geometry GeometryOf(const std::string& window) {
  Geometry g;
  std::istringstream lines(Output("xdotool getwindowgeometry --shell " + window));
  std::string line;
  while (std::getline(lines, line)) {
    size_t equals = line.find('=');
    std::string key = line.substr(0, equals);
    int value = atoi(line.c_str() + equals + 1);
    if (key == "X")
      g.x = value;
    else if (key == "Y")
      g.y = value;
    else if (key == "WIDTH")
      g.width = value;
    else if (key == "HEIGHT")
      g.height = value;
  }
  return g;
}

bool Blue(Rgb c) {
  return c.b > 200 && c.r < 120;
}
bool Orange(Rgb c) {
  return c.r > 200 && c.g > 100 && c.g < 200 && c.b < 100;
}

// The screen as the test sees it: single pixels, clicks and screenshots.
class Screen {
 public:
  bool Open() {
    display_.reset(XOpenDisplay(nullptr));
    return display_ != nullptr;
  }
  Rgb Pixel(int x, int y) const {
    Rgb rgb;
    XImage* image = XGetImage(display_.get(), DefaultRootWindow(display_.get()), x, y, 1, 1,
                              AllPlanes, ZPixmap);
    if (!image)
      return rgb;
    unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    rgb.r = static_cast<int>((pixel >> 16) & 0xff);
    rgb.g = static_cast<int>((pixel >> 8) & 0xff);
    rgb.b = static_cast<int>(pixel & 0xff);
    return rgb;
  }
  // The pixel at `x`,`y` of the window satisfies `test`.
  bool WaitForPixel(const std::string& window,
                    int x,
                    int y,
                    bool (*test)(Rgb),
                    std::chrono::seconds limit = std::chrono::seconds(60)) const {
    return WaitFor(
        [&] {
          Geometry g = GeometryOf(window);
          return test(Pixel(g.x + x, g.y + y));
        },
        limit);
  }
  static bool Click(const std::string& window, int x, int y) {
    std::string command = "xdotool mousemove --window " + window + " " + std::to_string(x) + " " +
                          std::to_string(y) + " click 1";
    return system(command.c_str()) == 0;
  }
  // build/e2e/<name>.png of the window as it is; its path, or "".
  static std::string Shot(const std::string& window, const std::string& name) {
    std::string dir = std::string(QEL_BUILD_DIR) + "/e2e";
    std::filesystem::create_directories(dir);
    std::string path = dir + "/" + name + ".png";
    Geometry g = GeometryOf(window);
    std::string command = BinPath("screen-shot") + " " + path + " " + std::to_string(g.x) + " " +
                          std::to_string(g.y) + " " + std::to_string(g.width) + " " +
                          std::to_string(g.height);
    return system(command.c_str()) == 0 && std::filesystem::file_size(path) > 1000 ? path : "";
  }

 private:
  struct Closer {
    void operator()(Display* d) const { XCloseDisplay(d); }
  };
  std::unique_ptr<Display, Closer> display_;
};

class InstallerWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!getenv("DISPLAY") || !*getenv("DISPLAY"))
      GTEST_SKIP() << "no display (scripts/test runs this under xvfb-run)";
    ASSERT_TRUE(screen_.Open()) << "cannot open the display " << getenv("DISPLAY");
    std::string error;
    ASSERT_TRUE(world_.Load(&error)) << error;
    world_.Clear(kPackage);
  }
  void TearDown() override {
    int code = 0;
    if (installer_ > 0 && !ended_ && WaitProcess(installer_, 0, &code) != WaitResult::kExited) {
      kill(installer_, SIGKILL);
      WaitProcess(installer_, 10000, &code);
    }
    if (product_ > 0)
      kill(product_, SIGTERM);
    world_.Release(kPackage);
    world_.Clear(kPackage);
  }

  // Starts the installer in normal mode with its window; returns the window.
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
    EXPECT_TRUE(WaitFor([&] { return !(window = FindVisible("^Vantorix$", installer_)).empty(); }))
        << "no installer window; its standard error: " << ReadFile(box_.Path("/stderr"));
    // Above whatever an earlier test left on the display: the pixels read
    // must be its own.
    if (!window.empty()) {
      EXPECT_EQ(system(("xdotool windowraise " + window).c_str()), 0);
    }
    return window;
  }

  // Agrees and clicks Install on the start page, as a person would.
  void AgreeAndInstall(const std::string& window) {
    // Install: 192 x 40 at 204,265; the agreement box on the row below.
    ASSERT_TRUE(screen_.WaitForPixel(window, 300, 285, Blue)) << "no Install button";
    EXPECT_NE(Screen::Shot(window, name_ + "_start"), "");
    ASSERT_TRUE(Screen::Click(window, 68, 339));
    ASSERT_TRUE(screen_.WaitForPixel(window, 66, 337, Blue)) << "the agreement box stays empty";
    ASSERT_TRUE(Screen::Click(window, 300, 285));
  }

  std::string Log() const { return ReadFile(box_.Path("/tmp/Halvern/QEL/hvQEL.log")); }

  ScopedEnv no_bridge_{"NO_AT_BRIDGE", "1"};
  ScopedEnv settings_{"GSETTINGS_BACKEND", "memory"};
  SysrootSandbox box_;
  TestWorld world_;
  Screen screen_;
  pid_t installer_ = 0;
  bool ended_ = false;  // reaped: its pid may belong to another process now
  pid_t product_ = 0;   // the installed product, started by the installer
  std::string name_ = "installer_window";
};

TEST_F(InstallerWindow, InstallsTheProductAndStartsIt) {
  // Every answer stops after its first bytes until released: the progress
  // page stays up for its screenshot.
  ASSERT_TRUE(world_.AddFault(std::string("{\"file\": \"") + kPackage +
                              "\", \"fault\": \"hold\", \"after\": 100000}"));
  std::string window = StartInstaller();
  ASSERT_FALSE(window.empty());
  EXPECT_EQ(GeometryOf(window).width, 600);
  AgreeAndInstall(window);

  // The progress bar's left end at 60,352 (white on the start page).
  ASSERT_TRUE(screen_.WaitForPixel(window, 60, 352, Blue)) << "no progress page";
  EXPECT_EQ(GeometryOf(window).height, 400);
  EXPECT_TRUE(WaitFor([&] {
    for (const WorldRequest& request : world_.Journal(kPackage)) {
      if (request.method == "GET" && request.sent > 0)
        return true;
    }
    return false;
  })) << "no download under way";
  EXPECT_NE(Screen::Shot(window, name_ + "_progress"), "");
  ASSERT_TRUE(world_.Release(kPackage));

  // The product records its start (with its pid) before it opens its window.
  std::string starts_log = box_.Path("/var/lib/vantorix/starts.log");
  ASSERT_TRUE(WaitFor([&] { return ReadFile(starts_log).find('\n') != std::string::npos; }))
      << "the product never started";
  std::string starts = ReadFile(starts_log);
  size_t pid_at = starts.find("\"pid\":");
  ASSERT_NE(pid_at, std::string::npos) << starts;
  product_ = atoi(starts.c_str() + pid_at + 6);
  ASSERT_GT(product_, 0) << starts;
  std::string product;
  ASSERT_TRUE(WaitFor([&] {
    return !(product = FindVisible("^Vantorix [0-9.]+$", product_)).empty();
  })) << "the product's window never showed";
  EXPECT_NE(Screen::Shot(product, name_ + "_product"), "");
  int code = -1;
  ended_ = WaitProcess(installer_, 60000, &code) == WaitResult::kExited;
  EXPECT_TRUE(ended_);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(std::count(starts.begin(), starts.end(), '\n'), 1) << starts;
  EXPECT_NE(Log().find("startup ret=[42]:\n product=[" +
                       box_.Path("/opt/Halvern/Vantorix/Vantorix") + "]"),
            std::string::npos);
}

TEST_F(InstallerWindow, ShowsTheErrorPageWhenThePackageIsGone) {
  name_ = "installer_window_error";
  ASSERT_TRUE(world_.AddFault(std::string("{\"file\": \"") + kPackage +
                              "\", \"fault\": \"status\", \"code\": 404}"));
  std::string window = StartInstaller();
  ASSERT_FALSE(window.empty());
  AgreeAndInstall(window);

  // The warning sign at the error page's top left (left of its "!"), once
  // the download's attempts are spent.
  ASSERT_TRUE(screen_.WaitForPixel(window, 45, 58, Orange, std::chrono::minutes(3)))
      << "no error page";
  EXPECT_NE(Screen::Shot(window, name_), "");
  EXPECT_GT(world_.Journal(kPackage).size(), 1u) << "no retry";
  EXPECT_EQ(Log().find("startup ret="), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(box_.Path("/var/lib/vantorix/starts.log")));
}

}  // namespace
