// The web panels' control over the offscreen stand-in of a web view: the
// view follows the control, loads and events reach the owner, and the
// page bridge and refused links reach the user's browser only as allowed.
#include "ui/web_browser_ex.h"

#include <thread>

#include "platform/registry.h"
#include "support/sysroot.h"
#include "toolkit/offscreen_web_view.h"
#include "ui_test_util.h"
#include "web_panels.h"

namespace {

// The panel window is shown so its controls lay out. The banner gets the recording handler, the
// banner host settings, a clock fixed at 1700000000 and an opener that records each URL and
// reports success.
class WebBrowserExTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    ASSERT_TRUE(window_.Create(0, "", WS_POPUP, 0, 100, 100));
    window_.ShowWindow(true, false);
    banner_ = window_.FindControl<CWebBrowserExUI>("web_banner");
    ASSERT_NE(banner_, nullptr);
    banner_->SetEventHandler(&handler_);
    banner_->SetHostSettings(kBannerHost);
    // The fixed time is what appears as `_t=` on URLs the bridge opens.
    banner_->SetClock([] { return int64_t{1700000000}; });
    banner_->SetOpener([this](const std::string& url) {
      opened_.push_back(url);
      return true;
    });
  }
  static OffscreenWebView* StandIn(CWebBrowserExUI* browser) {
    return dynamic_cast<OffscreenWebView*>(browser->view());
  }

  PanelWnd window_;
  CWebBrowserExUI* banner_ = nullptr;
  RecordingHandler handler_;
  std::vector<std::string> opened_;
};

}  // namespace

TEST_F(WebBrowserExTest, TheMarkupElementMakesTheControlWithItsView) {
  EXPECT_EQ(banner_->GetClass(), "WebBrowserExUI");
  EXPECT_EQ(CWebBrowserExUI::kInterface, "WebBrowserEx");
  for (const char* name : {"web_banner", "web_license"}) {
    auto* browser = window_.FindControl<CWebBrowserExUI>(name);
    ASSERT_NE(browser, nullptr) << name;
    ASSERT_NE(StandIn(browser), nullptr) << name;
    EXPECT_FALSE(StandIn(browser)->scroll_bars()) << name;
  }
}

// The view shows only when both `web_banner` and its parent `lay_download` are visible; hiding
// either one hides it. Layout is updated at each step before the check.
TEST_F(WebBrowserExTest, TheViewShowsOnlyWhileTheControlAndItsParentsDo) {
  OffscreenWebView* view = StandIn(banner_);
  ASSERT_NE(view, nullptr);
  struct Step {
    const char* control;
    bool visible;
    bool view_shown;
  } steps[] = {
      {"lay_download", true, false},  // the banner itself is still hidden
      {"web_banner", true, true},    {"lay_download", false, false},
      {"lay_download", true, true},  {"web_banner", false, false},
  };
  for (const Step& step : steps) {
    window_.SetControlVisible(step.control, step.visible);
    window_.GetPaintManager().UpdateLayout();
    EXPECT_EQ(view->visible(), step.view_shown) << step.control << " " << step.visible;
  }
  window_.SetControlVisible("web_banner", true);
  // Once shown, the view's bounds match the control's laid-out place, 600 by 338.
  EXPECT_EQ(Place(window_, "web_banner"), (RECT{0, 0, 600, 338}));
  EXPECT_EQ(view->bounds(), (RECT{0, 0, 600, 338}));
}

TEST_F(WebBrowserExTest, APageLoadSetsHomeAndUserDataAndReportsItsEnd) {
  OffscreenWebView* view = StandIn(banner_);
  ASSERT_NE(view, nullptr);
  // From a worker, as the download thread loads the banner.
  std::thread worker([this] { banner_->LoadPage("http://pages.example/banner.html", "banner"); });
  while (view->loads().empty())
    PumpPendingMessages();
  worker.join();
  EXPECT_EQ(banner_->GetHomePage(), "http://pages.example/banner.html");
  EXPECT_EQ(banner_->GetUserData(), "banner");
  EXPECT_EQ(view->loads().back(), "http://pages.example/banner.html");
  // A failed load reports two events, an error and then a complete, both for the failed URL, after
  // the earlier complete for the banner.
  view->FinishLoad();
  view->FailLoad("HTTP 404", "http://pages.example/gone.html");
  EXPECT_EQ(handler_.events,
            (std::vector<std::string>{"complete web_banner http://pages.example/banner.html",
                                      "error web_banner http://pages.example/gone.html",
                                      "complete web_banner http://pages.example/gone.html"}));
  banner_->Refresh();
  EXPECT_EQ(view->reloads(), 1);
}

// A request by the function name returns `kBridgeReplyOk` and opens its URL with `?_t=` and the
// clock's time added. The same request sent under the label's name gets an empty reply and opens
// nothing.
TEST_F(WebBrowserExTest, TheBridgeAnswersHVClientFunctionOnly) {
  OffscreenWebView* view = StandIn(banner_);
  ASSERT_NE(view, nullptr);
  banner_->LoadPage("http://pages.example/banner.html", "banner");
  std::string request =
      R"({"action":"HV_APP_OPEN_BROWSER","mode":"h5_to_app","params":{"url":"http://pages.example/new"}})";
  EXPECT_EQ(view->SendScriptMessage("HVClientFunction", request), kBridgeReplyOk);
  EXPECT_EQ(opened_, std::vector<std::string>{"http://pages.example/new?_t=1700000000"});
  // The label has no behaviour, and never opens anything.
  EXPECT_EQ(view->SendScriptMessage("HVClientLabel", request), "");
  EXPECT_EQ(opened_.size(), 1u);
}

// A link click to another site is kept out of the view and handed to the opener, while a same-site
// click loads in the view. A non-click to another site still loads in the view. file: and
// javascript: never load in the view, and only a clicked file: link reaches the opener.
TEST_F(WebBrowserExTest, LinksLeavingTheSiteOpenInTheBrowserAndOthersNowhere) {
  OffscreenWebView* view = StandIn(banner_);
  ASSERT_NE(view, nullptr);
  banner_->Navigate("http://pages.example/banner.html");
  struct Case {
    const char* url;
    bool link_click;
    bool loads_in_view;
    bool opened;
  } cases[] = {
      {"http://pages.example/more.html", true, true, false},
      {"http://other.example/offer.html", true, false, true},
      {"http://other.example/offer.html", false, true, false},  // a redirect, say
      {"file:///etc/passwd", true, false, true},                // the browser's opener refuses it
      {"file:///etc/passwd", false, false, false},
      {"javascript:alert(1)", false, false, false},
  };
  for (const Case& c : cases) {
    opened_.clear();
    EXPECT_EQ(view->Navigate(c.url, c.link_click), c.loads_in_view) << c.url << c.link_click;
    EXPECT_EQ(opened_, c.opened ? std::vector<std::string>{c.url} : std::vector<std::string>{})
        << c.url << c.link_click;
    // Back to the banner for the next case.
    banner_->Navigate("http://pages.example/banner.html");
  }
}

// Whether the context menu is allowed follows the host settings, so the licence panel allows it
// once it is given `kLicenseHost`.
TEST_F(WebBrowserExTest, OnlyTheLicencePanelHasTheContextMenu) {
  auto* license = window_.FindControl<CWebBrowserExUI>("web_license");
  ASSERT_NE(license, nullptr);
  license->SetHostSettings(kLicenseHost);
  EXPECT_FALSE(StandIn(banner_)->ContextMenuAllowed());
  EXPECT_TRUE(StandIn(license)->ContextMenuAllowed());
}

TEST_F(WebBrowserExTest, APageCallEndsWithTheResultOrTheScriptError) {
  OffscreenWebView* view = StandIn(banner_);
  ASSERT_NE(view, nullptr);
  // Each callback gets the ok flag and the text. The third answer is refused because both calls
  // were already answered.
  std::vector<std::string> results;
  auto record = [&](bool ok, const std::string& text) {
    results.push_back((ok ? "ok " : "error ") + text);
  };
  banner_->CallFunction("HVAppInvoke", kBannerShowNotice, record);
  banner_->CallFunction("HVAppInvoke", "again", record);
  ASSERT_EQ(view->calls().size(), 2u);
  EXPECT_EQ(view->calls()[0].name, "HVAppInvoke");
  EXPECT_EQ(view->calls()[0].argument, kBannerShowNotice);
  EXPECT_TRUE(view->AnswerCall(true, "shown"));
  EXPECT_TRUE(view->AnswerCall(false, "ReferenceError: Can't find variable: HVAppInvoke"));
  EXPECT_FALSE(view->AnswerCall(true, ""));
  EXPECT_EQ(results, (std::vector<std::string>{
                         "ok shown", "error ReferenceError: Can't find variable: HVAppInvoke"}));
}

// A missing value is read as 0 and becomes 0xA00, and 0xA0 becomes 0xA0 | 0xA00 = 0xAA0. When
// 0x800 or 0x200 is already set (0xA80 has 0x800), the value is left as it is and the call returns
// false.
TEST(EnableModernTlsTest, AddsBothProtocolsOnlyWhenNeitherIsOn) {
  constexpr char kKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
  struct Case {
    bool present;
    uint32_t before;
    bool changed;
    uint32_t after;
  } cases[] = {
      {false, 0, true, 0xA00},     {true, 0, true, 0xA00},      {true, 0xA0, true, 0xAA0},
      {true, 0x800, false, 0x800}, {true, 0x200, false, 0x200}, {true, 0xA80, false, 0xA80},
  };
  for (const Case& c : cases) {
    SysrootSandbox box;
    RegKey key;
    // The key is created even when `present` is false, so that case has the key without the value.
    ASSERT_TRUE(key.Create(RegRoot::kCurrentUser, kKey));
    if (c.present) {
      ASSERT_TRUE(key.WriteDword("SecureProtocols", c.before));
    }
    EXPECT_EQ(EnableModernTls(), c.changed) << c.before;
    uint32_t after = 0;
    ASSERT_TRUE(key.ReadDword("SecureProtocols", &after));
    EXPECT_EQ(after, c.after) << c.before;
    // Only once: the value is never set back or changed again.
    EXPECT_FALSE(EnableModernTls()) << c.before;
  }
}
