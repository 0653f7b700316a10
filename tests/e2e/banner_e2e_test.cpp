// The web panels on the real web view, under a display (Xvfb in CI) and
// against the test world's pages (testing/world/pages): the banner page and
// the installer talk through the bridge both ways, a page's request for a
// local file is refused, and a link to another site never loads in the
// view. Then the installer itself: its progress page shows the world's
// banner, which hears that it shows, and leaves the window's caption
// buttons seen and clickable. What the pages saw, they report to the
// world's journal; screenshots stay in build/e2e/banner/.
#include <cairo.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "integration/installer/run_tool.h"
#include "support/service_world.h"
#include "support/sysroot.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "support/world.h"
#include "toolkit/gtk_backend.h"
#include "toolkit/message_loop.h"
#include "ui/web_browser_ex.h"
#include "unit/ui/skin_setup.h"
#include "unit/ui/web_panels.h"

// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
#include "support/fake_tray_manager.h"

namespace {

const std::string kShots = std::string(QEL_BUILD_DIR) + "/e2e/banner/";

// What a page reported to the world: the texts of kind `kind` in order.
std::vector<std::string> Reported(const ServiceWorld& world, const std::string& kind) {
  std::vector<std::string> texts;
  for (const ServiceRequest& request : world.Journal()) {
    if (request.path == "/pages/event" && ServiceWorld::QueryValue(request.query, "kind") == kind)
      texts.push_back(ServiceWorld::QueryValue(request.query, "text"));
  }
  return texts;
}

// Serves the UI loop (ours and GTK's) until `done` holds.
bool RunLoopUntil(const std::function<bool()>& done) {
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up)
      return false;
    PumpPendingMessages();
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(2000);
  }
  return true;
}

// A real click at a screen point.
bool ClickAt(int x, int y) {
  std::string command =
      "xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click 1";
  return system(command.c_str()) == 0;
}

}  // namespace

TEST(BannerE2E, TheBridgeWorksBothWaysAndTheViewKeepsToItsPage) {
  if (!getenv("DISPLAY") || !*getenv("DISPLAY"))
    GTEST_SKIP() << "no display (scripts/test runs this under xvfb-run)";
  TempDir runtime;
  ScopedEnv runtime_dir("XDG_RUNTIME_DIR", runtime.path().c_str());
  ScopedEnv no_bridge("NO_AT_BRIDGE", "1");
  ScopedEnv settings("GSETTINGS_BACKEND", "memory");
  ServiceWorld world;
  std::string error;
  ASSERT_TRUE(world.Load("banner_e2e", &error)) << error;
  ASSERT_TRUE(world.Clear());
  ASSERT_TRUE(UseGtkBackend());
  LoadDialogSkin();
  std::filesystem::create_directories(kShots);

  PanelWnd window("BannerE2E");
  ASSERT_NE(window.Create(0, "Banner", WS_VISIBLE, 0, 40, 40, 600, 400), 0u);
  window.ShowWindow(true, true);
  auto* banner = window.FindControl<CWebBrowserExUI>("web_banner");
  ASSERT_NE(banner, nullptr);
  ASSERT_NE(banner->view(), nullptr);
  RecordingHandler handler;
  std::vector<std::string> opened;
  banner->SetEventHandler(&handler);
  std::vector<std::string>& events = handler.events;
  banner->SetHostSettings(kBannerHost);
  banner->SetOpener([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  window.SetControlVisible("lay_before", false);
  window.SetControlVisible("lay_download", true);
  window.SetControlVisible("web_banner", true);

  std::string page = world.Url("/pages/banner.html");
  banner->LoadPage(page, "banner");
  ASSERT_TRUE(RunLoopUntil([&] { return !events.empty() && !Reported(world, "loaded").empty(); }));
  EXPECT_EQ(events, std::vector<std::string>{"complete web_banner " + page});
  auto* widget = static_cast<GtkWidget*>(banner->view()->widget());
  ASSERT_TRUE(RunLoopUntil([&] { return gtk_widget_get_mapped(widget); }));

  // The installer tells the page it shows; the page answers.
  std::vector<std::string> results;
  auto record = [&](bool ok, const std::string& text) {
    results.push_back((ok ? "ok " : "error ") + text);
  };
  banner->CallFunction("HVAppInvoke", kBannerShowNotice, record);
  banner->CallFunction("NoSuchFunction", "x", record);
  ASSERT_TRUE(RunLoopUntil([&] { return results.size() == 2; }));
  EXPECT_EQ(results[0], "ok ok");
  EXPECT_EQ(results[1].rfind("error ReferenceError", 0), 0u) << results[1];
  ASSERT_TRUE(RunLoopUntil([&] { return !Reported(world, "invoke").empty(); }));
  EXPECT_EQ(Reported(world, "invoke"), std::vector<std::string>{kBannerShowNotice});
  RECT client = window.GetWindowRect();
  EXPECT_TRUE(SaveScreenshot(client, kShots + "view_shown.png"));

  // The page asks for the user's browser: a web address is opened...
  ASSERT_TRUE(ClickAt(client.left + 115, client.top + 207));
  ASSERT_TRUE(RunLoopUntil([&] { return !Reported(world, "reply_web").empty(); }));
  EXPECT_EQ(Reported(world, "reply_web"), std::vector<std::string>{kBridgeReplyOk});
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].rfind(world.Url("/pages/whats-new.html?_t="), 0), 0u) << opened[0];
  // ...a local file is not.
  ASSERT_TRUE(ClickAt(client.left + 275, client.top + 207));
  ASSERT_TRUE(RunLoopUntil([&] { return !Reported(world, "reply_file").empty(); }));
  EXPECT_EQ(Reported(world, "reply_file"), std::vector<std::string>{kBridgeReplyOpenFailed});
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_TRUE(SaveScreenshot(client, kShots + "view_replies.png"));

  // A link to another site goes to the user's browser, not into the view.
  ASSERT_TRUE(ClickAt(client.left + 435, client.top + 207));
  ASSERT_TRUE(RunLoopUntil([&] { return opened.size() == 2; }));
  EXPECT_EQ(WebHostOf(opened[1]), WebHostOf(page) == "localhost" ? "127.0.0.1" : "localhost");
  EXPECT_EQ(banner->view()->url(), page);
  results.clear();
  banner->CallFunction("HVAppInvoke", "still here", record);
  ASSERT_TRUE(RunLoopUntil([&] { return results.size() == 1; }));
  ASSERT_TRUE(RunLoopUntil([&] { return Reported(world, "invoke").size() == 2; }));
  EXPECT_EQ(Reported(world, "invoke").back(), "still here");
  EXPECT_EQ(events.size(), 1u);

  // Loads that fail end as failures: an answer of 404, an address the view
  // refuses, a page whose process ends while it loads.
  ASSERT_TRUE(world.Answer("/pages/slow.html",
                           R"("body": "<p>late</p>", "content_type": "text/html", "delay": 30)"));
  auto asked_for = [&](const std::string& path) {
    for (const ServiceRequest& request : world.Journal()) {
      if (request.path == path)
        return true;
    }
    return false;
  };
  struct Case {
    std::string url;
    std::function<void()> meanwhile;
  } failures[] = {
      {world.Url("/pages/missing.html"), nullptr},
      {"file:///etc/passwd", nullptr},
      {world.Url("/pages/slow.html"),
       [&] {
         ASSERT_TRUE(RunLoopUntil([&] { return asked_for("/pages/slow.html"); }));
         webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(widget));
       }},
  };
  for (const Case& c : failures) {
    events.clear();
    banner->Navigate(c.url);
    if (c.meanwhile)
      c.meanwhile();
    ASSERT_TRUE(RunLoopUntil([&] { return events.size() >= 2; })) << c.url;
    EXPECT_EQ(events, (std::vector<std::string>{"error web_banner " + c.url,
                                                "complete web_banner " + c.url}));
  }
  window.DestroyWindow();
}

namespace {

// The installer's window as xdotool sees it.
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

struct Place {
  int x = 0, y = 0, width = 0, height = 0;
};

Place PlaceOf(const std::string& window) {
  Place place;
  std::istringstream lines(CommandOutput("xdotool getwindowgeometry --shell " + window));
  std::string line;
  while (std::getline(lines, line)) {
    size_t equals = line.find('=');
    std::string key = line.substr(0, equals);
    int value = atoi(line.c_str() + equals + 1);
    if (key == "X")
      place.x = value;
    else if (key == "Y")
      place.y = value;
    else if (key == "WIDTH")
      place.width = value;
    else if (key == "HEIGHT")
      place.height = value;
  }
  return place;
}

struct Rgb {
  int r = 0, g = 0, b = 0;
};

// A pixel of a PNG file; black when it cannot be read.
Rgb PixelOf(const std::string& png, int x, int y) {
  Rgb rgb;
  cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
  if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS &&
      cairo_image_surface_get_format(image) != CAIRO_FORMAT_A8 &&
      x < cairo_image_surface_get_width(image) && y < cairo_image_surface_get_height(image)) {
    cairo_surface_flush(image);
    const unsigned char* row =
        cairo_image_surface_get_data(image) + y * cairo_image_surface_get_stride(image);
    uint32_t pixel = reinterpret_cast<const uint32_t*>(row)[x];
    rgb = Rgb{static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
              static_cast<int>(pixel & 0xFF)};
  }
  cairo_surface_destroy(image);
  return rgb;
}

// The world's banner page near its top: dark blue.
bool BannerBlue(Rgb c) {
  return c.r < 100 && c.b > 150;
}

// The skin's buttons and ticked boxes.
bool SkinBlue(Rgb c) {
  return c.b > 200 && c.r < 120;
}

// The marks of the skin's close and minimise buttons.
bool SkinGrey(Rgb c) {
  return abs(c.r - 0x7A) < 30 && abs(c.g - 0x7B) < 30 && abs(c.b - 0x7F) < 30;
}

}  // namespace

TEST(BannerE2E, TheInstallersProgressPageShowsTheWorldsBanner) {
  if (!getenv("DISPLAY") || !*getenv("DISPLAY"))
    GTEST_SKIP() << "no display (scripts/test runs this under xvfb-run)";
  constexpr const char* kPackage = "vantorix-setup";
  ScopedEnv no_bridge("NO_AT_BRIDGE", "1");
  ScopedEnv settings("GSETTINGS_BACKEND", "memory");
  // The tray icon goes to the X tray, not to a session bus's host.
  ScopedEnv no_bus("DBUS_SESSION_BUS_ADDRESS", nullptr);
  SysrootSandbox box;
  TestWorld cdn;
  ServiceWorld world;
  std::string error;
  ASSERT_TRUE(cdn.Load(&error)) << error;
  // The configured installer's pages are the products tenant's.
  ASSERT_TRUE(world.Load("products", &error)) << error;
  size_t reported_before = Reported(world, "invoke").size();
  cdn.Clear(kPackage);
  // The download holds, so the progress page stays up.
  ASSERT_TRUE(cdn.AddFault(std::string("{\"file\": \"") + kPackage +
                           "\", \"fault\": \"hold\", \"after\": 100000}"));
  std::string installer = box.Path("/qel-installer");
  ToolResult made =
      RunTool({"python3", QEL_CONFIGURE_INSTALLER, "--fast-waits", "--product", "PrivacyPost=0",
               getenv("QEL_WORLD_STATE"), BinPath("qel-installer"), installer});
  ASSERT_EQ(made.code, 0) << made.err;
  SpawnOptions options;
  options.stderr_path = box.Path("/stderr");
  pid_t pid = 0;
  int spawn_error = 0;
  ASSERT_TRUE(SpawnProcess({installer}, options, &pid, &spawn_error)) << spawn_error;
  struct Ending {
    pid_t pid;
    const TestWorld& cdn;
    ~Ending() {
      int code = 0;
      kill(pid, SIGKILL);
      WaitProcess(pid, 10000, &code);
      cdn.Release(kPackage);
      cdn.Clear(kPackage);
    }
  } ending{pid, cdn};

  std::string window;
  ASSERT_TRUE(WaitFor([&] {
    window = CommandOutput("xdotool search --onlyvisible --pid " + std::to_string(pid) +
                           " --name '^Vantorix$' 2>/dev/null");
    window = window.substr(0, window.find('\n'));
    return !window.empty();
  })) << ReadFile(box.Path("/stderr"));
  EXPECT_EQ(system(("xdotool windowraise " + window).c_str()), 0);
  Place place;
  std::filesystem::create_directories(kShots);
  std::string shot = kShots + "progress.png";
  // Whether the pixel at `x`,`y` of the window as it shows now passes `test`.
  auto shows = [&](int x, int y, bool (*test)(Rgb)) {
    place = PlaceOf(window);
    std::string command = BinPath("screen-shot") + " " + shot + " " + std::to_string(place.x) +
                          " " + std::to_string(place.y) + " " + std::to_string(place.width) + " " +
                          std::to_string(place.height);
    return system(command.c_str()) == 0 && test(PixelOf(shot, x, y));
  };
  // Install (blue once the start page is up), the agreement box below it
  // (blue once ticked), then Install.
  ASSERT_TRUE(WaitFor([&] { return shows(300, 285, SkinBlue); })) << "no Install button";
  ASSERT_TRUE(ClickAt(place.x + 68, place.y + 339));
  ASSERT_TRUE(WaitFor([&] { return shows(66, 337, SkinBlue); })) << "the agreement stays empty";
  ASSERT_TRUE(ClickAt(place.x + 300, place.y + 285));

  // The banner completes, shows and is told so; its page then covers the
  // picture beneath (light blue) with its own dark blue.
  ASSERT_TRUE(WaitFor([&] { return Reported(world, "invoke").size() > reported_before; }))
      << "the banner never heard that it shows; the log:\n"
      << ReadFile(box.Path("/tmp/Halvern/QEL/hvQEL.log"));
  EXPECT_EQ(Reported(world, "invoke").back(), kBannerShowNotice);
  EXPECT_TRUE(WaitFor([&] { return shows(300, 20, BannerBlue); }))
      << "the banner's page never showed";
  EXPECT_EQ(place.height, 400);

  // Without a compositor there is no mask: the window's own caption
  // buttons (minimise at 536,4, close at 568,4) show through the page...
  shot = kShots + "caption.png";
  EXPECT_TRUE(WaitFor([&] { return shows(548, 16, SkinGrey) && shows(580, 16, SkinGrey); }))
      << "the banner covers the caption buttons";
  EXPECT_TRUE(BannerBlue(PixelOf(shot, 520, 16))) << "the page is gone around the buttons";
  // ...and take the pointer: minimise hides the window to the tray.
  FakeTrayManager tray;
  ASSERT_TRUE(tray.ok());
  ASSERT_TRUE(ClickAt(place.x + 548, place.y + 16));
  EXPECT_TRUE(WaitFor([&] {
    return CommandOutput("xwininfo -id " + window).find("IsUnMapped") != std::string::npos;
  })) << "minimise did not hide the window; the log:\n"
      << ReadFile(box.Path("/tmp/Halvern/QEL/hvQEL.log"));
}
