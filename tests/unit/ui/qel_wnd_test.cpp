// The main window over an orchestrator with a recording engine: its pages,
// its flows through the boxes a person clicks, the retries the orchestrator's
// reports lead to, and its shutdown.
#include "ui/qel_wnd.h"

#include <thread>

#include "main_window_fixture.h"
#include "toolkit/combo.h"
#include "toolkit/edit.h"
#include "toolkit/offscreen_web_view.h"
#include "ui/tray_icon.h"

namespace {

// Fixture for the main window tests: each test sets config_ and the other fixture fields first,
// then opens the window and drives it through the base fixture's Open, Click, RunUntil and Pump
// helpers.
class WindowTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // Set after the base SetUp so it overrides whatever that setup configures; tests still change
    // config_ further before they open the window.
    config_.PrivacyPost = "0";
  }

  void Agree() {
    auto* agree = window_->FindControl<CCheckBoxUI>("cbx_agree");
    ASSERT_NE(agree, nullptr);
    // Ticks the agreement box directly instead of clicking it, so no click notification has to be
    // handled first.
    agree->Selected(true, false);
  }
  // Start page, agreement given, Install clicked: the download has begun.
  void StartDownload() {
    Open();
    Agree();
    // An ASSERT inside a void helper only leaves the helper, so a test calling StartDownload keeps
    // running after a failure here unless it checks for it.
    ASSERT_TRUE(RunUntil([this] { return Prepared(); }));
    Click(*window_, "btn_install");
    // The download counts as begun once the engine has recorded at least one added package; tests
    // that repeat StartDownload clear engine_.adds first so this waits for a new add.
    ASSERT_TRUE(RunUntil([this] { return engine_.adds.size() >= 1; }));
    ASSERT_EQ(window_->VisiblePage(), QelWnd::Page::kProgress);
  }
  // A web panel's page, as the offscreen stand-in plays it.
  OffscreenWebView* Page(const char* panel) const {
    // Null when no window is open, when the panel is missing, or when its view is not an
    // OffscreenWebView, so callers assert on the result before using it.
    auto* browser = window_ ? window_->FindControl<CWebBrowserExUI>(panel) : nullptr;
    return browser ? dynamic_cast<OffscreenWebView*>(browser->view()) : nullptr;
  }
  bool Shown(const char* control) const { return Visible(*window_, control); }
};

}  // namespace

TEST_F(WindowTest, FreshStartShowsTheStartPageAsTheSkinDescribes) {
  // Three comma-separated names give the three combo items checked below, with the first name
  // selected.
  config_.Languages = "English,Deutsch,日本語";
  QelWnd& window = Open();
  EXPECT_EQ(window.VisiblePage(), QelWnd::Page::kStart);
  // 400 is the height with the settings area folded and no panel open; the next test shows 440
  // plus the language row when unfolded, and 536 with the licence panel.
  EXPECT_EQ(window.window_height(), 400);
  EXPECT_EQ(window.FindControl("btn_install")->GetText(), language_.GetLangText("Btn_Install"));
  auto* combo = window.FindControl<CComboUI>("cmb_language");
  ASSERT_NE(combo, nullptr);
  ASSERT_EQ(combo->GetCount(), 3);
  EXPECT_EQ(combo->GetItemText(combo->GetCurSel()), "English");
  // The folder field names the product's own folder under the base.
  EXPECT_EQ(window.FindControl("edit_install_dir")->GetText().rfind(Root(1), 0), 0u);
  // The first event popped after opening the window is install_init.
  EXPECT_EQ(telemetry_.Pops().front(), "install_init");
  EXPECT_EQ(telemetry_.TrackingEnabled(), 1);
  ASSERT_TRUE(RunUntil([this] { return Prepared(); }));
  SaveShot(window, "main_start");
  // These are the start page controls whose drawn text must fit inside their bounds.
  ExpectNothingClipped(window, {"btn_install", "cbx_agree", "lbl_agree", "btn_privacy", "lbl_and",
                                "btn_eula", "btn_settings"});
}

TEST_F(WindowTest, SettingsAreaAndLicencePanelChangeTheHeight) {
  // With FoldBottom at "0" the window opens with the settings area already unfolded.
  config_.FoldBottom = "0";
  QelWnd& window = Open();
  // The folder row, and the language row below it.
  EXPECT_EQ(window.window_height(), 440 + kLanguageRowHeight);
  SaveShot(window, "main_settings");
  ExpectNothingClipped(window, {"lbl_install_dir", "edit_install_dir", "btn_select_dir",
                                "lbl_language", "cmb_language"});
  // Folding the area brings the height back to 400; the licence link then adds 136 to reach 536
  // and shows panel 2, and a second click on the same link closes it again.
  Click(window, "btn_upIcon");
  EXPECT_EQ(window.window_height(), 400);
  Click(window, "btn_eula");
  EXPECT_EQ(window.window_height(), 536);
  EXPECT_EQ(window.panel_shown(), 2);
  Click(window, "btn_eula");
  EXPECT_EQ(window.window_height(), 400);
  EXPECT_EQ(window.panel_shown(), 0);
}

TEST_F(WindowTest, InstallWithoutAgreementAsksAndDisagreeingKeepsTheStartPage) {
  QelWnd& window = Open();
  ASSERT_TRUE(RunUntil([this] { return Prepared(); }));
  EXPECT_FALSE(window.FindControl<CCheckBoxUI>("cbx_agree")->IsSelected());
  // Install is clicked without the agreement; the privacy box that opens is answered with
  // btn_not_agree, and opened_ records it as the only box.
  ClickAnswering("btn_install", "qel_privacybox", "btn_not_agree");
  EXPECT_EQ(opened_, std::vector<std::string>{"qel_privacybox"});
  // Pump runs the messages the answer posted before the page is checked, so a late switch to the
  // progress page would be caught.
  Pump();
  EXPECT_EQ(window.VisiblePage(), QelWnd::Page::kStart);
  EXPECT_TRUE(engine_.adds.empty());
}

TEST_F(WindowTest, InstallDownloadsRetriesAndSuccessStartsTheProductAndEnds) {
  StartDownload();
  SaveShot(*window_, "main_progress");
  // The join_exp choice is stored both in the run state and as a telemetry property.
  EXPECT_EQ(run_state_.join_exp, "1");
  EXPECT_EQ(telemetry_.Property("isjoinexp"), "1");
  // A failed download is fetched again, and the run still ends well.
  size_t adds = engine_.adds.size();
  // Exit code 5 for the product makes the window hand the package to the engine again, seen as a
  // further add with the product's id 5793.
  window_->OnFinished(Product(), 5);
  ASSERT_TRUE(RunUntil([&] { return engine_.adds.size() > adds; }));
  EXPECT_EQ(engine_.adds.back().id, 5793);
  window_->PostMessage(WM_INSTALL_SUCCESS);
  EXPECT_TRUE(RunUntilExit());
  // closetype is "0" for a successful end, against "3" for closing from the start page and "10"
  // after sending an error report.
  EXPECT_EQ(telemetry_.Property("closetype"), "0");
  EXPECT_FALSE(window_->IsWindowVisible());
  EXPECT_EQ(telemetry_.AnalyticsStops(), 1);
}

TEST_F(WindowTest, FailedDownloadsAreRetriedUntilTheErrorPage) {
  StartDownload();
  size_t first = engine_.adds.size();
  // With a budget of N retries, failures 1 to N each add the package again and raise the counter
  // to N; failure N+1, below, shows the error page.
  for (int i = 1; i <= kMaxTotalRetries; ++i) {
    window_->OnFinished(Product(), 5);
    // The install watch hands the package back to the engine.
    ASSERT_TRUE(RunUntil([&] { return engine_.adds.size() >= first + i; })) << i;
  }
  // The counter stops exactly at the budget, and the window is still on the progress page after
  // the last retried failure.
  EXPECT_EQ(window_->total_retries(), kMaxTotalRetries);
  EXPECT_EQ(window_->VisiblePage(), QelWnd::Page::kProgress);
  window_->OnFinished(Product(), 5);
  ASSERT_TRUE(RunUntil([this] { return window_->VisiblePage() == QelWnd::Page::kError; }));
  EXPECT_TRUE(window_->IsWindowVisible());
  SaveShot(*window_, "main_error");
  std::vector<std::string> pops = telemetry_.Pops();
  EXPECT_EQ(pops.back(), "error_installation");
}

TEST_F(WindowTest, InstallFailuresRetryWithinTheirBudget) {
  StartDownload();
  // The product package with id 5793 must exist once the download has begun; it is dereferenced
  // without a check.
  PackageTask& product = *mgr_->FindPackage(5793);
  // Exit code 7 may be retried three times (after 3, 6 and 9 seconds, cut
  // short here).
  for (int i = 0; i < 3; ++i)
    window_->OnInstall(product, 7);
  // Each exit-code-7 failure counts both in the package's own installRetries and in the window's
  // total, and the recovery is reported as install_recover with error7_wait.
  EXPECT_EQ(product.installRetries.load(), 3);
  EXPECT_EQ(window_->total_retries(), 3);
  std::vector<std::string> info = telemetry_.ExtraInfo();
  EXPECT_NE(
      std::find(info.begin(), info.end(), ExtraInfoText("install_recover", "error7_wait", false)),
      info.end());
  // The fourth failure is final.
  window_->OnInstall(product, 7);
  // After the fourth failure the install telemetry ends with the state finish.
  ASSERT_TRUE(RunUntil([this] { return window_->VisiblePage() == QelWnd::Page::kError; }));
  EXPECT_EQ(telemetry_.Installs().back().state, "finish");
}

TEST_F(WindowTest, ClosingTheStartPageAsksAndEnds) {
  // A default RetentionOffer has kind 0, meaning no offer; the loop uses kind to pick which
  // expectation applies after the close box is answered.
  struct Case {
    const char* name;
    RetentionOffer offer;
    const char* box;
    const char* button;
    bool ends;
  } cases[] = {
      {"no offer, exit", {}, "qel_messagebox", "btn_gray", true},
      {"offer given up", {1, "Stay", "A gift for you"}, "qel_messagebox", "btn_gray", true},
  };
  // Each case opens a fresh window; the window is reset and opened_ cleared at the end so the next
  // case starts from nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    telemetry_.SetRetentionOffer(c.offer);
    Open();
    ASSERT_TRUE(RunUntil([this] { return Prepared(); }));
    ClickAnswering("btn_close", c.box, c.button);
    // Without an offer the close is reported as stop_downloading; with one, only a single box may
    // have opened.
    if (c.offer.kind == 0) {
      EXPECT_EQ(telemetry_.Pops().back(), "stop_downloading");
    } else {
      // Giving up the offer ends without a second question.
      EXPECT_EQ(opened_.size(), 1u);
    }
    EXPECT_TRUE(RunUntilExit());
    EXPECT_EQ(telemetry_.Property("closetype"), "3");
    // Destroying the window here lets the next case's Open create a new one.
    window_.reset();
    opened_.clear();
  }
}

TEST_F(WindowTest, ContinuingFromTheCloseBoxInstallsAsTheButtonWould) {
  QelWnd& window = Open();
  Agree();
  ASSERT_TRUE(RunUntil([this] { return Prepared(); }));
  // Answering btn_ok in the close box, with the agreement already given, starts the download just
  // as the Install button would.
  ClickAnswering("btn_close", "qel_messagebox", "btn_ok");
  ASSERT_TRUE(RunUntil([this] { return !engine_.adds.empty(); }));
  EXPECT_EQ(window.VisiblePage(), QelWnd::Page::kProgress);
}

TEST_F(WindowTest, CloseDuringTheDownloadHidesToTheTrayAndASecondCopyBringsItBack) {
  StartDownload();
  // A system close while downloading does not end the run: with a tray the window hides and the
  // tray icon is added, and closing() stays false.
  OffscreenWindowOf(window_.get())->SystemClose();
  Pump();
  ASSERT_NE(window_->tray(), nullptr);
  EXPECT_TRUE(window_->tray()->added());
  EXPECT_FALSE(window_->IsWindowVisible());
  EXPECT_FALSE(window_->closing());
  // What a second copy of the installer posts.
  PostMessage(window_->GetHWND(), WM_COMMAND, ID_TRAY_OPEN, 0);
  ASSERT_TRUE(RunUntil([this] { return window_->IsWindowVisible(); }));
  EXPECT_FALSE(window_->tray()->added());
  // A tray exit while the download runs only restores.
  window_->SendMessage(WM_COMMAND, ID_TRAY_EXIT);
  // SendMessage is handled before it returns, so closing() can be checked at once.
  EXPECT_FALSE(window_->closing());
}

TEST_F(WindowTest, WithoutATrayCloseDuringTheDownloadMinimisesTheWindow) {
  // Without a usable tray the tray object still exists, as the unchecked call below shows, but its
  // icon is never added.
  backend_->has_tray = false;
  StartDownload();
  OffscreenWindowOf(window_.get())->SystemClose();
  Pump();
  EXPECT_FALSE(window_->tray()->added());
  // The window is minimised instead of hidden, so it stays reachable without a tray icon.
  EXPECT_TRUE(OffscreenWindowOf(window_.get())->IsMinimized());
  EXPECT_FALSE(window_->closing());
}

TEST_F(WindowTest, MessagesFromOtherProcessesAreReadWithinTheirBounds) {
  QelWnd& window = Open();
  // A percent of 60 is taken; a value above 100, such as 101, is ignored and leaves the previous
  // 60.
  window.SendMessage(WM_INSTALL_PROGRESS, 60);
  EXPECT_EQ(window.install_percent(), 60);
  window.SendMessage(WM_INSTALL_PROGRESS, 101);
  EXPECT_EQ(window.install_percent(), 60);

  // "ab" in UTF-16 with no terminating zero, then an odd byte count.
  char text[] = {'a', 0, 'b', 0, 'X', 'X'};
  // cbData of 4 covers exactly the two UTF-16 units of "ab", and the trailing X bytes check that
  // reading stops at cbData rather than at a terminator; the odd count of 3 is rejected, so only
  // one page event arrives.
  COPYDATASTRUCT exact{0, 4, text};
  window.SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&exact));
  COPYDATASTRUCT odd{0, 3, text};
  window.SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&odd));
  EXPECT_EQ(telemetry_.PageEvents(), std::vector<std::string>{"ab"});
}

TEST_F(WindowTest, ErrorReportNeedsAContactAndEndsTheRun) {
  StartDownload();
  // kMaxTotalRetries plus one failures use up the budget and lead to the error page.
  for (int i = 0; i <= kMaxTotalRetries; ++i)
    window_->OnFinished(Product(), 5);
  ASSERT_TRUE(RunUntil([this] { return window_->VisiblePage() == QelWnd::Page::kError; }));
  auto* send = window_->FindControl<CButtonUI>("btn_send_report");
  auto* contact = window_->FindControl<CEditUI>("edit_contact");
  ASSERT_TRUE(send && contact);
  // SetText alone does not notify the window, so the text-changed notification is sent by hand; a
  // contact of spaces only keeps the send button disabled.
  contact->SetText("   ");
  window_->GetPaintManager().SendNotify(contact, kNotifyTextChanged);
  EXPECT_FALSE(send->IsEnabled());
  contact->SetText("me@example.com");
  window_->GetPaintManager().SendNotify(contact, kNotifyTextChanged);
  EXPECT_TRUE(send->IsEnabled());
  // The confirmation box that sending opens is answered with btn_ok in advance.
  WhenOpen("qel_messagebox", "btn_ok");
  Click(*window_, "btn_send_report");
  EXPECT_TRUE(RunUntilExit());
  polls_.clear();
  ASSERT_EQ(telemetry_.Tickets().size(), 1u);
  SupportTicket ticket = telemetry_.Tickets().front();
  EXPECT_EQ(ticket.contact, "me@example.com");
  EXPECT_EQ(ticket.title, "QEL Install Failed");
  // The body must begin with both codes in exactly this form, including the doubled space before
  // the install error_code.
  std::string codes = "download error_code=[ " + telemetry_.Property("downcode") +
                      " ];install  error_code=[ " + telemetry_.Property("installcode") +
                      " ].\r\n\r\n";
  EXPECT_EQ(ticket.body.rfind(codes, 0), 0u) << ticket.body;
  EXPECT_EQ(telemetry_.Property("closetype"), "10");
}

TEST_F(WindowTest, AWorkerInADialogDoesNotHoldUpTheShutdown) {
  // No other place for the package: one disk, without a public folder.
  auto base = customize_;
  customize_ = [base](QelMgrServices& s) {
    base(s);
    s.places.public_documents.clear();
  };
  StartDownload();
  // One disk is kept only after the download has started, so the start page's checks still see
  // every disk.
  volumes_.disks.resize(1);
  // A disk-full report with no other disk asks the user, from the engine's
  // thread; the window ends meanwhile.
  WhenOpen("qel_messagebox", [this](WindowImplBase&) { window_->PostMessage(WM_APP_EXIT); });
  // Exit code 10 is reported from a separate thread, which waits inside the box; RunUntilExit must
  // return while that thread is still blocked, and it is joined only afterwards.
  std::thread engine([this] { window_->OnFinished(Product(), 10); });
  EXPECT_TRUE(RunUntilExit());
  polls_.clear();
  EXPECT_EQ(opened_, std::vector<std::string>{"qel_messagebox"});
  engine.join();
  EXPECT_TRUE(window_->closing());
}

TEST_F(WindowTest, TheLanguageListNamesEveryLanguageInItsOwnScript) {
  QelWnd& window = Open();
  Click(window, "btn_settings");
  auto* combo = window.FindControl<CComboUI>("cmb_language");
  ASSERT_NE(combo, nullptr);
  // The combo holds one item for every language the language object lists.
  EXPECT_EQ(combo->GetCount(), static_cast<int>(language_.languages().size()));
  // Clicking the settings link unfolds the area, giving the taller height with the language row.
  ASSERT_EQ(window.window_height(), 440 + kLanguageRowHeight);
  Click(window, "cmb_language");
  ASSERT_TRUE(combo->IsDropped());
  OffscreenWindow* list = OffscreenWindowOf(combo->popup());
  ASSERT_NE(list, nullptr);
  // The shots folder is created before writing; the surface returned by Render belongs to the
  // caller and is destroyed after the PNG is written.
  std::filesystem::create_directories(QEL_SHOTS_DIR);
  cairo_surface_t* image = list->Render();
  EXPECT_TRUE(WritePng(image, std::string(QEL_SHOTS_DIR) + "/main_languages.png"));
  cairo_surface_destroy(image);
  // A name drawn with a missing glyph would be counted here.
  EXPECT_EQ(window.GetPaintManager().missing_glyphs(), 0);
  // The list is closed again so no popup is left open when the window is torn down.
  combo->CloseDropDown();
}

// A fork copy's window stays hidden; when it is done it starts the
// companion, unless the installer that handed it over still has its window.
TEST_F(WindowTest, AForkCopyStartsTheCompanionOnlyWithoutItsHost) {
  // The companion dependent is marked for a fork install, so the forked copy is the one that
  // starts it on success.
  fork_mode_ = true;
  DependentItem companion = Dependent("10819");
  companion.ForkInstall = "1";
  config_.dependents.push_back(companion);
  const std::string lumo = "/opt/Halvern/LumoCenter/LumoCenter";
  // Two windows of the same class and title are made; gone is destroyed at once, so dead is a
  // handle to a window that no longer exists.
  CDialogWnd host("skin.xml", "QEL"), gone("skin.xml", "QEL");
  HWND live = host.Create(0, "Vantorix", 0, 0, 0, 0, 600, 400);
  HWND dead = gone.Create(0, "Vantorix", 0, 0, 0, 0, 600, 400);
  ASSERT_NE(live, 0u);
  gone.DestroyWindow();
  auto base = customize_;
  // Three handed-over handles are tried: a live window, a destroyed one, and none; only the live
  // one should stop the companion from starting.
  for (HWND handed : {live, dead, HWND{0}}) {
    // base and lumo are captured by reference and live for the whole test; handed is captured by
    // value so each case keeps its own handle.
    customize_ = [&, handed](QelMgrServices& s) {
      base(s);
      s.host_window = handed;
      s.lumo_center_path = [&] { return lumo; };
    };
    launches_.clear();
    Open(false);
    // What a second copy of the installer posts to the window it finds by
    // class and title, which may be this hidden one.
    window_->SendMessage(WM_COMMAND, ID_TRAY_OPEN);
    // Even the tray-open command leaves the fork copy's window hidden.
    EXPECT_FALSE(window_->IsWindowVisible());
    window_->PostMessage(WM_INSTALL_SUCCESS);
    EXPECT_TRUE(RunUntilExit());
    bool started =
        std::any_of(launches_.begin(), launches_.end(),
                    [&](const std::vector<std::string>& argv) { return argv[0] == lumo; });
    // On failure the handle is printed in hex to show which case went wrong.
    EXPECT_EQ(started, handed != live) << std::hex << handed;
    window_.reset();
  }
  host.DestroyWindow();
}

TEST_F(WindowTest, AResumedStartWhoseFolderFailsItsCheckGoesBackToTheStartPage) {
  // A state file with status "1" and a saved folder is written and read back, so the run state
  // reports a resumed start.
  std::string file = box_.Path("/state/QEL_DOWNTASK_5793.xml");
  std::filesystem::create_directories(box_.Path("/state"));
  run_state_.Configure(file, false);
  run_state_.status = "1";
  run_state_.install_path = Root(2);
  run_state_.WriteRunConfig();
  run_state_.ReadRunConfig();
  ASSERT_TRUE(run_state_.resumed());
  // Making the saved folder read-only makes the resumed start's folder check fail.
  volumes_.read_only = {Root(2)};
  // The access-denied box is closed without picking another folder.
  WhenOpen("qel_messagebox", [](WindowImplBase& box) { OffscreenWindowOf(&box)->SystemClose(); });
  Open();
  // Failing the check drops the resumed state, and the state file is removed without any package
  // being added.
  ASSERT_TRUE(RunUntil([this] { return !run_state_.resumed(); }));
  polls_.clear();
  EXPECT_EQ(opened_, std::vector<std::string>{"qel_messagebox"});
  ASSERT_TRUE(RunUntil([this] { return window_->VisiblePage() == QelWnd::Page::kStart; }));
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(engine_.adds.empty());
  // Another folder, and Install starts the download after all.
  volumes_.read_only.clear();
  // The agreement is ticked again on the new start page before Install is clicked.
  Agree();
  Click(*window_, "btn_install");
  ASSERT_TRUE(RunUntil([this] { return !engine_.adds.empty(); }));
  EXPECT_EQ(window_->VisiblePage(), QelWnd::Page::kProgress);
}

TEST_F(WindowTest, InstallsWithTheKeyboardAlone) {
  QelWnd& window = Open();
  ASSERT_TRUE(RunUntil([this] { return Prepared(); }));
  OffscreenWindow* screen = OffscreenWindowOf(&window);
  // Returns the focused control's name, or an empty string when nothing has focus.
  auto focused = [&window]() -> std::string {
    CControlUI* focus = window.GetPaintManager().GetFocus();
    return focus ? focus->GetName() : "";
  };
  // The start page in reading order; the settings below the window's edge
  // are not reached while the area is closed.
  std::vector<std::string> order;
  // Nine Tab presses go through the eight reachable controls and wrap round to btn_minimal,
  // showing the order is a cycle.
  for (int i = 0; i < 9; ++i) {
    screen->KeyDown(VK_TAB);
    order.push_back(focused());
  }
  EXPECT_EQ(order, (std::vector<std::string>{"btn_minimal", "btn_close", "btn_install", "cbx_agree",
                                             "btn_privacy", "btn_eula", "btn_settings",
                                             "btn_downIcon", "btn_minimal"}));
  // Back to the agreement, ticked with Space, up to Install, Enter.
  for (int i = 0; i < 10 && focused() != "cbx_agree"; ++i)
    screen->KeyDown(VK_TAB, KEYDATA_SHIFT);
  // Space on the focused checkbox ticks it, as a click would.
  screen->KeyDown(VK_SPACE);
  EXPECT_TRUE(window.FindControl<CCheckBoxUI>("cbx_agree")->IsSelected());
  // One Shift+Tab from the agreement reaches Install, the control before it in the order above.
  screen->KeyDown(VK_TAB, KEYDATA_SHIFT);
  ASSERT_EQ(focused(), "btn_install");
  SaveShot(window, "main_window_keyboard");
  // Enter on the focused Install button starts the download.
  screen->KeyDown(VK_RETURN);
  ASSERT_TRUE(RunUntil([this] { return engine_.adds.size() >= 1; }));
  EXPECT_EQ(window.VisiblePage(), QelWnd::Page::kProgress);
}

TEST_F(WindowTest, TheBannerShowsOnceCompleteAndItsPageIsToldOnce) {
  config_.BannerImg = "http://pages.example/banner.html";
  StartDownload();
  OffscreenWebView* banner = Page("web_banner");
  ASSERT_NE(banner, nullptr);
  // The banner first loads about:blank and only then the configured address.
  ASSERT_TRUE(RunUntil([&] { return banner->url() == config_.BannerImg; }));
  EXPECT_EQ(banner->loads().front(), "about:blank");
  // The panel's user data marks it as holding the banner.
  EXPECT_EQ(window_->FindControl("web_banner")->GetUserData(), "banner");
  // A loaded address alone does not show the banner; it waits until the load completes and the
  // page has been called.
  EXPECT_FALSE(Shown("web_banner"));
  banner->FinishLoad();
  ASSERT_TRUE(
      RunUntil([&] { return !banner->calls().empty() && window_->download_thread_done(); }));
  Pump();
  EXPECT_TRUE(Shown("web_banner"));
  // Place lays the panel out, which is when the web view itself becomes visible.
  Place(*window_, "web_banner");
  EXPECT_TRUE(banner->visible());
  ASSERT_EQ(banner->calls().size(), 1u);
  // Exactly one call is made, carrying this fixed JSON request with its session and version
  // fields.
  EXPECT_EQ(banner->calls()[0].name, "HVAppInvoke");
  EXPECT_EQ(
      banner->calls()[0].argument,
      R"({"action":"HV_APP_SHOW_CONTENT","mode":"app_no_resp","session_id":"1234567","version":"1.0","params":{}})");
  // A page without the function: its error is only logged.
  banner->AnswerCall(false, "ReferenceError: Can't find variable: HVAppInvoke");
  // A failing script call is only logged at INFO level; the window stays on the progress page.
  EXPECT_TRUE(
      log_.Contains("[INFO] bstrDescription = ReferenceError: Can't find variable: HVAppInvoke"));
  EXPECT_EQ(window_->VisiblePage(), QelWnd::Page::kProgress);

  // The page asks for the user's browser: web addresses only.
  std::string request =
      R"({"action":"HV_APP_OPEN_BROWSER","mode":"h5_to_app","params":{"url":"URL"}})";
  // Replaces the three-letter URL placeholder, turning the request into one for the given address.
  auto asking = [&](const std::string& url) {
    std::string text = request;
    return text.replace(text.find("URL"), 3, url);
  };
  // A file: address is refused with the open-failed reply and launches nothing.
  EXPECT_EQ(banner->SendScriptMessage("HVClientFunction", asking("file:///etc/passwd")),
            kBridgeReplyOpenFailed);
  EXPECT_TRUE(launches_.empty());
  EXPECT_EQ(banner->SendScriptMessage("HVClientFunction", asking("http://pages.example/new")),
            kBridgeReplyOk);
  ASSERT_EQ(launches_.size(), 1u);
  // The launched address gets a _t query parameter appended after the requested one.
  EXPECT_EQ(launches_[0].back().rfind("http://pages.example/new?_t=", 0), 0u);
  // The banner allows no context menu, unlike the licence panel in the last test.
  EXPECT_FALSE(banner->ContextMenuAllowed());
}

TEST_F(WindowTest, WithoutTheMaskTheShownBannerLeavesTheCaptionButtonsUncovered) {
  // The caption buttons are 24 by 24 squares at top 4: minimise from 536 to 560, close from 568 to
  // 592.
  const RECT close{568, 4, 592, 28};
  const RECT minimal{536, 4, 560, 28};
  struct Case {
    bool translucent;
    std::vector<RECT> holes;
  } cases[] = {{false, {close, minimal}}, {true, {}}};
  for (const Case& c : cases) {
    backend_->translucent = c.translucent;
    config_.BannerImg = "http://pages.example/banner.html";
    StartDownload();
    OffscreenWebView* banner = Page("web_banner");
    ASSERT_NE(banner, nullptr);
    ASSERT_TRUE(RunUntil([&] { return banner->url() == config_.BannerImg; }));
    banner->FinishLoad();
    ASSERT_TRUE(RunUntil([&] { return !banner->calls().empty(); })) << c.translucent;
    Place(*window_, "web_banner");
    ASSERT_TRUE(banner->visible()) << c.translucent;
    EXPECT_EQ(Shown("lay_caption"), !c.translucent);
    EXPECT_EQ(banner->holes(), c.holes) << c.translucent;
    // Waiting for the download thread before TearDown, and clearing the recorded adds, lets the
    // next case's StartDownload wait for a fresh add.
    ASSERT_TRUE(RunUntil([&] { return window_->download_thread_done(); }));
    TearDown();
    engine_.adds.clear();
  }
}

TEST_F(WindowTest, ABannerThatFailsOrIsMissingStaysHidden) {
  struct Case {
    const char* address;
    bool fails;
  } cases[] = {{"http://pages.example/banner.html", true}, {"", false}};
  for (const Case& c : cases) {
    config_.BannerImg = c.address;
    StartDownload();
    OffscreenWebView* banner = Page("web_banner");
    ASSERT_NE(banner, nullptr);
    if (c.fails) {
      ASSERT_TRUE(RunUntil([&] { return banner->url() == c.address; }));
      banner->FailLoad("Could not connect");
    }
    ASSERT_TRUE(RunUntil([&] { return window_->download_thread_done(); })) << c.address;
    Pump();
    EXPECT_FALSE(Shown("web_banner")) << c.address;
    Place(*window_, "web_banner");
    EXPECT_FALSE(banner->visible()) << c.address;
    EXPECT_TRUE(banner->calls().empty()) << c.address;
    EXPECT_EQ(banner->loads().size(), c.fails ? 2u : 1u) << c.address;
    EXPECT_EQ(window_->VisiblePage(), QelWnd::Page::kProgress) << c.address;
    TearDown();
    engine_.adds.clear();
  }
}

TEST_F(WindowTest, ABannerCompletingAfterTheProgressPageWasLeftIsNotShown) {
  config_.BannerImg = "http://pages.example/banner.html";
  StartDownload();
  OffscreenWebView* banner = Page("web_banner");
  ASSERT_NE(banner, nullptr);
  ASSERT_TRUE(RunUntil([&] { return banner->url() == config_.BannerImg; }));
  // The error page is reached before the banner finishes, so the late completion must neither show
  // it nor call its page.
  for (int i = 0; i <= kMaxTotalRetries; ++i)
    window_->OnFinished(Product(), 5);
  ASSERT_TRUE(RunUntil([this] { return window_->VisiblePage() == QelWnd::Page::kError; }));
  banner->FinishLoad();
  ASSERT_TRUE(RunUntil([&] { return window_->download_thread_done(); }));
  Pump();
  EXPECT_FALSE(Shown("web_banner"));
  EXPECT_TRUE(banner->calls().empty());
}

TEST_F(WindowTest, ABannerStartedWhilePreparingShowsAtOnceWhenComplete) {
  config_.BannerImg = "http://pages.example/banner.html";
  // The preparation waits until the banner has shown.
  auto release = std::make_shared<std::atomic<bool>>(false);
  // The preparation blocks until release is set, keeping Prepared() false while the banner loads.
  server_ = [release](ProductConfig*, RuntimeConfig*) {
    while (!*release)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  // The destructor sets the flag on every way out of the test, so the blocked preparation is
  // released even after a failed ASSERT.
  struct Release {
    std::shared_ptr<std::atomic<bool>> flag;
    ~Release() { *flag = true; }
  } on_exit{release};
  // A resumed start goes to the download at once.
  std::filesystem::create_directories(box_.Path("/state"));
  run_state_.Configure(box_.Path("/state/QEL_DOWNTASK_5793.xml"), false);
  run_state_.status = "1";
  run_state_.WriteRunConfig();
  run_state_.ReadRunConfig();
  ASSERT_TRUE(run_state_.resumed());
  Open();
  OffscreenWebView* banner = Page("web_banner");
  ASSERT_NE(banner, nullptr);
  ASSERT_TRUE(RunUntil([&] { return banner->url() == config_.BannerImg; }));
  // The banner loads while the preparation is still blocked, with the resumed start already on the
  // progress page.
  EXPECT_FALSE(Prepared());
  EXPECT_EQ(window_->VisiblePage(), QelWnd::Page::kProgress);
  banner->FinishLoad();
  // Shown right after FinishLoad, without a Pump, because the progress page is already visible.
  EXPECT_TRUE(Shown("web_banner"));
  ASSERT_TRUE(RunUntil([&] { return banner->calls().size() == 1; }));
  *release = true;
  // Only after the release does the package get added and the download thread end.
  ASSERT_TRUE(RunUntil([&] { return !engine_.adds.empty() && window_->download_thread_done(); }));
  Pump();
  // Loaded once, and told once.
  EXPECT_EQ(banner->loads(), (std::vector<std::string>{"about:blank", config_.BannerImg}));
  EXPECT_EQ(banner->calls().size(), 1u);
}

TEST_F(WindowTest, TheBannerLoadMessageLoadsTheConfiguredBannerOnce) {
  config_.BannerImg = "http://pages.example/banner.html";
  QelWnd& window = Open();
  OffscreenWebView* banner = Page("web_banner");
  ASSERT_NE(banner, nullptr);
  // Two load messages still give a single load of the configured address after about:blank.
  window.SendMessage(WM_BANNER_LOAD);
  window.SendMessage(WM_BANNER_LOAD);
  EXPECT_EQ(banner->loads(), (std::vector<std::string>{"about:blank", config_.BannerImg}));
  EXPECT_EQ(window.FindControl("web_banner")->GetUserData(), "banner");
  // Complete while the start page shows: ready, not shown.
  banner->FinishLoad();
  Pump();
  EXPECT_FALSE(Shown("web_banner"));
  EXPECT_TRUE(banner->calls().empty());
}

TEST_F(WindowTest, TheLicencePanelShowsItsPagesInTheView) {
  QelWnd& window = Open();
  OffscreenWebView* license = Page("web_license");
  ASSERT_NE(license, nullptr);
  // The fresh start's timer loads the configured licence page.
  ASSERT_TRUE(RunUntil([&] { return license->url() == config_.Url_License; }));
  // As with the banner, about:blank is loaded before the licence page.
  EXPECT_EQ(license->loads().front(), "about:blank");
  ASSERT_TRUE(RunUntil([this] { return Prepared(); }));
  // The privacy link is clicked twice: the first click switches the open panel to the privacy
  // page, the second closes it.
  struct Step {
    const char* link;
    const char* address;  // empty: the panel closes
    const char* user_data;
  } steps[] = {{"btn_eula", "#license", "protocol"},
               {"btn_privacy", "#privacy", "privacy"},
               {"btn_privacy", "", ""}};
  for (const Step& step : steps) {
    Click(window, step.link);
    Place(window, "web_license");
    // An empty address, checked by its first character, marks the step where the panel closes.
    if (!*step.address) {
      EXPECT_FALSE(license->visible()) << step.link;
      continue;
    }
    // Each link shows the licence page address with its own fragment appended.
    EXPECT_EQ(license->url(), mgr_->GetLicensePageUrl() + step.address);
    EXPECT_EQ(window.FindControl("web_license")->GetUserData(), step.user_data);
    EXPECT_TRUE(license->visible()) << step.link;
    // The panel starts at y 401, just below the 400-high start page, and is 568 wide and 132 high,
    // inside the 536-high window.
    EXPECT_EQ(license->bounds(), (RECT{16, 401, 584, 533}));
  }
  // The licence view allows a context menu, unlike the banner.
  EXPECT_TRUE(license->ContextMenuAllowed());
}
