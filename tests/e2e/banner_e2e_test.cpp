// The web panels on the real web view, under a display (Xvfb in CI) and
// against the test world's pages (testing/world/pages): the banner page and
// the installer talk through the bridge both ways, a page's request for a
// local file is refused, and a link to another site never loads in the
// view. Then the installer itself: its progress page shows the world's
// banner, which hears that it shows, and leaves the window's caption
// buttons seen and clickable. What the pages saw, they report to the
// world's journal; screenshots stay in build/e2e/banner/ and the
// installer's scenario folder.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2e/support/installer_e2e.h"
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
  ASSERT_TRUE(
      RunLoopUntil([&] { return !events.empty() && !e2e::PageReports(world, "loaded").empty(); }));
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
  ASSERT_TRUE(RunLoopUntil([&] { return !e2e::PageReports(world, "invoke").empty(); }));
  EXPECT_EQ(e2e::PageReports(world, "invoke"), std::vector<std::string>{kBannerShowNotice});
  RECT client = window.GetWindowRect();
  EXPECT_TRUE(SaveScreenshot(client, kShots + "view_shown.png"));

  // The page asks for the user's browser: a web address is opened...
  ASSERT_TRUE(ClickAt(client.left + 115, client.top + 207));
  ASSERT_TRUE(RunLoopUntil([&] { return !e2e::PageReports(world, "reply_web").empty(); }));
  EXPECT_EQ(e2e::PageReports(world, "reply_web"), std::vector<std::string>{kBridgeReplyOk});
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].rfind(world.Url("/pages/whats-new.html?_t="), 0), 0u) << opened[0];
  // ...a local file is not.
  ASSERT_TRUE(ClickAt(client.left + 275, client.top + 207));
  ASSERT_TRUE(RunLoopUntil([&] { return !e2e::PageReports(world, "reply_file").empty(); }));
  EXPECT_EQ(e2e::PageReports(world, "reply_file"),
            std::vector<std::string>{kBridgeReplyOpenFailed});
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
  ASSERT_TRUE(RunLoopUntil([&] { return e2e::PageReports(world, "invoke").size() == 2; }));
  EXPECT_EQ(e2e::PageReports(world, "invoke").back(), "still here");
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

// The world's banner page near its top: dark blue.
bool BannerBlue(e2e::Rgb c) {
  return c.r < 100 && c.b > 150;
}

// The marks of the skin's close and minimise buttons.
bool SkinGrey(e2e::Rgb c) {
  return abs(c.r - 0x7A) < 30 && abs(c.g - 0x7B) < 30 && abs(c.b - 0x7F) < 30;
}

class BannerInstaller : public e2e::InstallerE2e {};

}  // namespace

TEST_F(BannerInstaller, TheInstallersProgressPageShowsTheWorldsBanner) {
  // The tray icon goes to the X tray, not to a session bus's host.
  ScopedEnv no_bus("DBUS_SESSION_BUS_ADDRESS", nullptr);
  // The download holds, so the progress page stays up.
  ASSERT_TRUE(world_.AddFault(e2e::HoldFault(e2e::kPackage, 100000)));
  std::string window = StartInstaller();
  ASSERT_FALSE(window.empty());
  BeginInstall(window);

  // The banner completes, shows and is told so; its page then covers the
  // picture beneath (light blue) with its own dark blue.
  ASSERT_TRUE(WaitFor([&] { return !PageReports("invoke").empty(); }))
      << "the banner never heard that it shows; the log:\n"
      << Log();
  EXPECT_EQ(PageReports("invoke").back(), kBannerShowNotice);
  EXPECT_TRUE(screen_.WaitForPixel(window, 300, 20, BannerBlue))
      << "the banner's page never showed";
  EXPECT_EQ(e2e::GeometryOf(window).height, 400);
  Shot(window, "progress");

  // Without a compositor there is no mask: the window's own caption
  // buttons (minimise at 536,4, close at 568,4) show through the page...
  EXPECT_TRUE(screen_.WaitForPixel(window, 548, 16, SkinGrey) &&
              screen_.WaitForPixel(window, 580, 16, SkinGrey))
      << "the banner covers the caption buttons";
  EXPECT_TRUE(BannerBlue(screen_.Pixel(window, 520, 16))) << "the page is gone around the buttons";
  Shot(window, "caption");
  // ...and take the pointer: minimise hides the window to the tray.
  FakeTrayManager tray;
  ASSERT_TRUE(tray.ok());
  ASSERT_TRUE(e2e::Screen::Click(window, 548, 16));
  EXPECT_TRUE(WaitFor([&] {
    return e2e::CommandOutput("xwininfo -id " + window).find("IsUnMapped") != std::string::npos;
  })) << "minimise did not hide the window; the log:\n"
      << Log();
}
