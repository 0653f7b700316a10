// The real GTK window under a display (Xvfb in CI): skin-view opens the main
// window, a second process (this test) finds it by class and title and posts
// to it, xdotool clicks its close button, and the program ends. The window's
// screenshot stays in build/e2e/ for CI to keep. On a desktop of scale 2
// (GDK_SCALE=2) the window takes twice the pixels, looks as the offscreen
// rendering at scale 2 does, and its buttons answer at their doubled places;
// those screenshots stay in build/e2e/hidpi/.
#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "support/temp_dir.h"
#include "toolkit/message_loop.h"
#include "toolkit/window_registry.h"

namespace {

// Reads the program's output line by line until one starts with `prefix`.
std::string WaitForLine(FILE* out, const std::string& prefix) {
  char line[512];
  while (fgets(line, sizeof(line), out)) {
    std::string text(line);
    if (text.rfind(prefix, 0) == 0)
      return text;
  }
  return {};
}

// What skin-view prints once its window shows: handle and logical place.
struct ShownWindow {
  unsigned long long handle = 0;
  int x = 0, y = 0, w = 0, h = 0;
};

ShownWindow ReadShownWindow(FILE* out) {
  std::istringstream line(WaitForLine(out, "window "));
  std::string word;
  ShownWindow shown;
  line >> word >> shown.handle >> shown.x >> shown.y >> shown.w >> shown.h;
  return shown;
}

// Clicks the close button (568,4, 24 x 24 in the window) on a desktop of
// `scale`; true once skin-view reports the click.
bool ClickCloseButton(FILE* out, const ShownWindow& window, int scale) {
  std::string click = "xdotool mousemove " + std::to_string(scale * (window.x + 580)) + " " +
                      std::to_string(scale * (window.y + 16)) + " click 1";
  return system(click.c_str()) == 0 && WaitForLine(out, "click ") == "click btn_close\n";
}

// Share of pixels of `shot` that differ from `reference` at (dx, dy) by more
// than font rasterisation does.
double DifferentShare(cairo_surface_t* shot, cairo_surface_t* reference, int dx, int dy) {
  cairo_surface_flush(shot);
  cairo_surface_flush(reference);
  int w = cairo_image_surface_get_width(shot), h = cairo_image_surface_get_height(shot);
  int different = 0;
  for (int y = 0; y < h; ++y) {
    auto* a = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(shot) +
                                                y * cairo_image_surface_get_stride(shot));
    auto* b =
        reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(reference) +
                                          (y + dy) * cairo_image_surface_get_stride(reference));
    for (int x = 0; x < w; ++x)
      for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((a[x] >> shift) & 0xFF) - int((b[x + dx] >> shift) & 0xFF)) > 48) {
          ++different;
          break;
        }
  }
  return double(different) / (w * h);
}

}  // namespace

TEST(SkinViewE2E, RealWindowTakesMessagesAndClosesOnItsButton) {
  if (!getenv("DISPLAY") || !*getenv("DISPLAY"))
    GTEST_SKIP() << "no display (scripts/test runs this under xvfb-run)";
  TempDir sysroot;
  ScopedEnv root("QEL_SYSROOT", sysroot.path().c_str());
  ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/e2e");
  std::string shot_dir = std::string(QEL_BUILD_DIR) + "/e2e";
  mkdir(shot_dir.c_str(), 0755);
  std::string shot = shot_dir + "/skin_view.png";
  remove(shot.c_str());
  std::string command =
      "exec " + std::string(QEL_BIN_DIR) + "/skin-view --screenshot " + shot + " skin.xml";
  FILE* out = popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr);

  ShownWindow window = ReadShownWindow(out);
  ASSERT_EQ(window.w, 600);
  ASSERT_EQ(window.h, 400);
  EXPECT_NE(WaitForLine(out, "screenshot "), "");

  HWND found = FindWindow("SkinView", "skin.xml");
  EXPECT_EQ(found, window.handle);
  ASSERT_TRUE(PostMessage(found, WM_APP + 7, 11, 22));
  EXPECT_EQ(WaitForLine(out, "message "), "message 0x8007 11 22\n");
  std::string text = "hello";
  COPYDATASTRUCT copy;
  copy.dwData = 3;
  copy.cbData = static_cast<uint32_t>(text.size());
  copy.lpData = text.data();
  EXPECT_EQ(SendMessage(found, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy)), 1);
  EXPECT_EQ(WaitForLine(out, "copydata "), "copydata 3 hello\n");

  EXPECT_TRUE(ClickCloseButton(out, window, 1));
  int status = pclose(out);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  struct stat st;
  EXPECT_EQ(stat(shot.c_str(), &st), 0);
  EXPECT_GT(st.st_size, 1000);
  EXPECT_EQ(FindWindow("SkinView", "skin.xml"), 0u);
}

TEST(SkinViewE2E, OnADesktopOfScaleTwoTheWindowTakesTwiceThePixels) {
  if (!getenv("DISPLAY") || !*getenv("DISPLAY"))
    GTEST_SKIP() << "no display (scripts/test runs this under xvfb-run)";
  TempDir sysroot;
  ScopedEnv root("QEL_SYSROOT", sysroot.path().c_str());
  ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/e2e");
  std::string dir = std::string(QEL_BUILD_DIR) + "/e2e/hidpi";
  std::filesystem::create_directories(dir);
  std::string shot = dir + "/skin_view_scale2.png";
  std::string rendered = dir + "/offscreen_scale2.png";
  std::filesystem::remove(shot);
  std::string skin_view = std::string(QEL_BIN_DIR) + "/skin-view";
  ASSERT_EQ(system((skin_view + " --png " + rendered + " --scale 2 skin.xml").c_str()), 0);

  FILE* out =
      popen(("GDK_SCALE=2 exec " + skin_view + " --screenshot " + shot + " skin.xml").c_str(), "r");
  ASSERT_NE(out, nullptr);
  // Sizes and places stay logical for the program ...
  ShownWindow window = ReadShownWindow(out);
  EXPECT_EQ(window.w, 600);
  EXPECT_EQ(window.h, 400);
  ASSERT_EQ(WaitForLine(out, "screenshot "), "screenshot saved " + shot + "\n");

  // ... while the screen shows every one of them as 2 × 2 pixels, drawn as
  // the offscreen backend draws at scale 2 (whose picture has the shadow's
  // margin of 6, 4, 6, 8 around it; without a compositor there is none).
  cairo_surface_t* seen = cairo_image_surface_create_from_png(shot.c_str());
  cairo_surface_t* expected = cairo_image_surface_create_from_png(rendered.c_str());
  ASSERT_EQ(cairo_surface_status(seen), CAIRO_STATUS_SUCCESS);
  ASSERT_EQ(cairo_surface_status(expected), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(seen), 1200);
  EXPECT_EQ(cairo_image_surface_get_height(seen), 800);
  ASSERT_EQ(cairo_image_surface_get_width(expected), 1200 + 24);
  EXPECT_LE(DifferentShare(seen, expected, 12, 8), 0.005);
  cairo_surface_destroy(seen);
  cairo_surface_destroy(expected);

  // The close button answers at its doubled place.
  EXPECT_TRUE(ClickCloseButton(out, window, 2));
  int status = pclose(out);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
