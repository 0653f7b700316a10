// The main window in download-first mode, the product configuration's
// default: it downloads at once, keeps the folder in an install area below
// the bar, lets the user leave or change the folder only until the
// installation begins, and ends by starting the product with its deep link.
#include "ui/qel_wnd_privacy.h"

#include <thread>

#include "main_window_fixture.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "support/wait_for.h"
#include "toolkit/offscreen_web_view.h"
#include "ui/lang_format.h"
#include "ui/mask_wnd.h"
#include "ui/tray_icon.h"

namespace {

constexpr int64_t kGiB = int64_t{1} << 30;

// The controls the install area shows while it is open.
const std::vector<const char*> kAreaControls = {
    "lbl_install_path_download", "lbl_folder_bk_path_download", "edit_install_path_download",
    "line_change_path_download", "btn_change_path_download",    "lbl_space_info",
};

class PrivacyWindowTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // PrivacyPost is left as a configuration without the key has it.
    config_.DefaultInstallFolder = Root(1);
    config_.StartupProduct = "5793";
    sizes_[config_.Downurl.Url] = kGiB;
    std::filesystem::create_directories(std::string(QEL_SHOTS_DIR) + "/privacy");
  }

  // The window downloads without being asked to.
  void OpenDownloading() {
    Open();
    ASSERT_TRUE(RunUntil([this] { return !engine_.adds.empty() && Prepared(); }));
  }
  // A download report: `percent` of the bytes. The installation's share
  // begins at 40 % of the bytes, where the bar reaches 80.
  void Report(int percent) { window_->OnProgress(100, percent, 1, 1); }
  WindowImplBase& Mask() {
    WindowImplBase* mask = backend_->OpenWindow("qel_mask");
    EXPECT_NE(mask, nullptr);
    return *mask;
  }
  bool AreaShown() {
    for (const char* name : kAreaControls) {
      if (!Visible(*window_, name))
        return false;
    }
    return true;
  }
  std::string SpaceText() { return window_->FindControl("lbl_space_info")->GetText(); }
  std::string SpaceLineFor(int64_t required, int64_t available) {
    return FormatLangText(language_.GetLangText("privacy_spaceinfo"),
                          {FormatDiskSize(required), FormatDiskSize(available)});
  }
  long ClickCount(const std::string& click) {
    std::vector<std::string> clicks = telemetry_.Clicks();
    return std::count(clicks.begin(), clicks.end(), click);
  }
  bool Clicked(const std::string& click) { return ClickCount(click) > 0; }
  // Passes of the install watch that began after this call: each takes a
  // queued retry back to the engine.
  void WatchPasses(int count, int package = 5793) {
    for (int i = 0; i < count; ++i) {
      size_t adds = engine_.adds.size();
      window_->OnFinished(*mgr_->FindPackage(package), 5);
      ASSERT_TRUE(RunUntil([&] { return engine_.adds.size() > adds; })) << i;
    }
  }
  // The progress page as a person sees it: the mask over the window.
  void SaveShotWithMask(const std::string& name) {
    cairo_surface_t* page = OffscreenWindowOf(window_.get())->Render();
    cairo_surface_t* mask = OffscreenWindowOf(&Mask())->Render();
    RECT at = OffscreenWindowOf(window_.get())->FrameMargins();
    RECT mask_at = OffscreenWindowOf(&Mask())->FrameMargins();
    cairo_t* cr = cairo_create(page);
    cairo_set_source_surface(cr, mask, at.left - mask_at.left, at.top - mask_at.top);
    cairo_paint(cr);
    cairo_destroy(cr);
    EXPECT_TRUE(WritePng(page, std::string(QEL_SHOTS_DIR) + "/privacy/" + name + ".png"));
    cairo_surface_destroy(mask);
    cairo_surface_destroy(page);
  }
};

}  // namespace

TEST(SpaceLine, SizesAndColours) {
  struct Case {
    uint64_t bytes;
    const char* text;
  } sizes[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.00 KB"},
      {0xFFFFF, "1024.00 KB"},
      {0x100000, "1.00 MB"},
      {0x3FFFFFFF, "1024.00 MB"},
      {0x40000000, "1.00 GB"},
      {5ull << 30, "5.00 GB"},
      {(uint64_t{1} << 32) + (uint64_t{1} << 29), "4.50 GB"},
  };
  for (const Case& c : sizes)
    EXPECT_EQ(FormatDiskSize(c.bytes), c.text) << c.bytes;

  const std::string pattern = "Disk Space required: %s, available: %s";
  SpaceLine enough = MakeSpaceLine(pattern, kGiB, 5 * kGiB, 5 * kGiB);
  EXPECT_EQ(enough.text, "Disk Space required: 5.00 GB, available: 5.00 GB");
  EXPECT_EQ(enough.color, 0xFF7A7B7Fu);
  SpaceLine short_of_space = MakeSpaceLine(pattern, kGiB, 5 * kGiB, 1023);
  EXPECT_EQ(short_of_space.text, "Disk Space required: 5.00 GB, available: 1023 B");
  EXPECT_EQ(short_of_space.color, 0xFFFF0000u);
  // An unknown package size shows nothing.
  EXPECT_EQ(MakeSpaceLine(pattern, 0, 0, 5 * kGiB).text, "");
}

TEST_F(PrivacyWindowTest, WithoutThePrivacyPostKeyTheWindowOpensDownloading) {
  config_.BannerImg = "http://pages.example/banner.html";
  QelWnd& window = Open();
  EXPECT_TRUE(mgr_->IsPrivacyMode());
  ASSERT_TRUE(RunUntil([this] { return !engine_.adds.empty(); }));
  EXPECT_EQ(window.VisiblePage(), QelWnd::Page::kProgress);
  EXPECT_EQ(window.window_height(), 400);
  EXPECT_TRUE(opened_.empty());
  // Downloading counts as agreeing; the start page never showed.
  EXPECT_EQ(telemetry_.Property("isjoinexp"), "1");
  EXPECT_EQ(telemetry_.TrackingEnabled(), 1);
  std::vector<std::string> pops = telemetry_.Pops();
  EXPECT_EQ(std::count(pops.begin(), pops.end(), "downloading"), 1);
  EXPECT_EQ(std::count(pops.begin(), pops.end(), "install_init"), 0);
  // The install area is closed, and the mask offers close and minimise.
  EXPECT_EQ(window.FindControl("btn_settingPrivacy")->GetText(),
            language_.GetLangText("Btn_Modify"));
  EXPECT_TRUE(Visible(window, "btn_downIconPrivacy"));
  EXPECT_FALSE(Visible(window, "btn_upIconPrivacy"));
  for (const char* name : kAreaControls)
    EXPECT_FALSE(Visible(window, name)) << name;
  EXPECT_TRUE(Visible(Mask(), "btn_close"));
  EXPECT_EQ(Place(Mask(), "btn_minimal").left, 536);
  // The banner is asked for once, at the start.
  auto* browser = window.FindControl<CWebBrowserExUI>("web_banner");
  ASSERT_NE(browser, nullptr);
  auto* banner = dynamic_cast<OffscreenWebView*>(browser->view());
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->loads(), (std::vector<std::string>{"about:blank", config_.BannerImg}));
  // The empty page it started on finishing late is not the banner.
  banner->FinishLoad("about:blank");
  Pump();
  EXPECT_FALSE(browser->IsVisible());
  EXPECT_TRUE(banner->calls().empty());
  banner->FinishLoad();
  ASSERT_TRUE(RunUntil([&] { return !banner->calls().empty(); }));
  EXPECT_TRUE(browser->IsVisible());
  EXPECT_EQ(banner->calls().front().name, "HVAppInvoke");
  ASSERT_TRUE(RunUntil([this] { return Prepared(); }));
  SaveShotWithMask("progress_closed");
}

TEST_F(PrivacyWindowTest, ARunningProductIsAskedAboutUntilItEndsBeforeTheDownload) {
  // The installed product runs from the folder its record names.
  std::string folder = box_.Path("/opt/Acme/Vantorix/");
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file("/bin/sleep", folder + "vantorix");
  RegKey key;
  ASSERT_TRUE(key.Create(RegRoot::kLocalMachine, "Software\\Acme\\Vantorix", RegView::k64));
  ASSERT_TRUE(key.WriteDword("PID", 5793));
  ASSERT_TRUE(key.WriteString("InstallInfo", "x"));
  ASSERT_TRUE(key.WriteString("InstallName", folder + "vantorix"));
  pid_t pid = 0;
  int error = 0;
  ASSERT_TRUE(SpawnProcess({folder + "vantorix", "60"}, {}, &pid, &error)) << error;
  ASSERT_TRUE(WaitFor([&] {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) ==
           folder + "vantorix";
  }));
  // "I Closed It, Continue" while it still runs asks again; then "Close
  // Automatically".
  WhenOpen("qel_messagebox", [this](WindowImplBase& box) {
    EXPECT_TRUE(engine_.adds.empty());
    Click(box, "btn_cancel");
    WhenOpen("qel_messagebox", "btn_ok");
  });
  OpenDownloading();
  polls_.clear();
  EXPECT_EQ(opened_, (std::vector<std::string>{"qel_messagebox", "qel_messagebox"}));
  EXPECT_EQ(telemetry_.Clicks(), (std::vector<std::string>{"process_detected/manual_close",
                                                           "process_detected/auto_close"}));
  int code = -1;
  EXPECT_EQ(WaitProcess(pid, -1, &code), WaitResult::kExited);
  EXPECT_EQ(code, 128 + 15);
}

TEST_F(PrivacyWindowTest, TheSettingsTextRemembersTheAreaTheArrowsOnlyShowIt) {
  OpenDownloading();
  QelWnd& window = *window_;
  Click(window, "btn_downIconPrivacy");
  EXPECT_EQ(window.window_height(), 456);
  EXPECT_TRUE(AreaShown());
  EXPECT_TRUE(Visible(window, "btn_upIconPrivacy"));
  EXPECT_FALSE(window.area_expanded());
  // The settings text turns its own state on: the area stays open.
  Click(window, "btn_settingPrivacy");
  EXPECT_EQ(window.window_height(), 456);
  EXPECT_TRUE(window.area_expanded());
  EXPECT_TRUE(AreaShown());
  // Open, the window shows its own caption buttons.
  EXPECT_TRUE(Visible(window, "btn_close"));
  EXPECT_EQ(Place(window, "btn_minimal").left, 536);
  EXPECT_EQ(window.FindControl("edit_install_path_download")->GetText(),
            Root(1) + "Acme/Vantorix/");
  // The save folder's disk holds the package and the installation: 5 times.
  EXPECT_EQ(SpaceText(), SpaceLineFor(5 * kGiB, 100 * kGiB));
  SaveShot(window, "privacy/progress_open");
  std::vector<const char*> shown = kAreaControls;
  shown.insert(shown.end(), {"btn_settingPrivacy", "btn_upIconPrivacy", "progress_download"});
  ExpectNothingClipped(window, shown);
  Click(window, "btn_settingPrivacy");
  EXPECT_EQ(window.window_height(), 400);
  EXPECT_FALSE(window.area_expanded());
  for (const char* name : kAreaControls)
    EXPECT_FALSE(Visible(window, name)) << name;
  // The up arrow closes the area without forgetting that it was open.
  Click(window, "btn_settingPrivacy");
  Click(window, "btn_upIconPrivacy");
  EXPECT_EQ(window.window_height(), 400);
  EXPECT_TRUE(window.area_expanded());
}

TEST_F(PrivacyWindowTest, TheSpaceLineFollowsTheFolderAndItsDisk) {
  OpenDownloading();
  Click(*window_, "btn_downIconPrivacy");
  // Another disk holds only the installation: 4 times the package, and red
  // when that is more than the disk has.
  volumes_.disks[2].free = 3 * kGiB;
  backend_->SetFolderAnswer(Root(2) + "Apps");
  WhenOpen("qel_messagebox", [](WindowImplBase& box) { OffscreenWindowOf(&box)->SystemClose(); });
  Click(*window_, "btn_change_path_download");
  polls_.clear();
  EXPECT_EQ(mgr_->run_state().install_path, Root(2) + "Apps/");
  EXPECT_EQ(SpaceText(), SpaceLineFor(4 * kGiB, 3 * kGiB));
  EXPECT_EQ(window_->FindControl("lbl_space_info")->GetTextColor(), 0xFFFF0000u);
  // Short of space, the disk-full question came too.
  EXPECT_EQ(opened_, std::vector<std::string>{"qel_messagebox"});
  // A folder whose free space cannot be read leaves the line as it was.
  std::string before = SpaceText();
  opened_.clear();
  backend_->SetFolderAnswer(box_.Path("/elsewhere"));
  WhenOpen("qel_messagebox", [](WindowImplBase& box) { OffscreenWindowOf(&box)->SystemClose(); });
  Click(*window_, "btn_change_path_download");
  polls_.clear();
  EXPECT_EQ(mgr_->run_state().install_path, box_.Path("/elsewhere/"));
  EXPECT_EQ(SpaceText(), before);
  EXPECT_TRUE(
      log_.Contains("[ERROR] UpdateSpaceInfo_PrivacyPostpone, GetDiskFreeSpaceEx failed, "
                    "path=[" +
                    box_.Path("/elsewhere/") + "]."));
}

TEST_F(PrivacyWindowTest, TheDiskFullQuestionShowsTheInstallAreaWithoutRememberingIt) {
  volumes_.disks[1].free = 2 * kGiB;
  int height_during_box = 0;
  bool area_during_box = false;
  WhenOpen("qel_messagebox", [&](WindowImplBase& box) {
    height_during_box = window_->window_height();
    area_during_box = AreaShown();
    OffscreenWindowOf(&box)->SystemClose();
  });
  OpenDownloading();
  polls_.clear();
  EXPECT_EQ(opened_, std::vector<std::string>{"qel_messagebox"});
  EXPECT_EQ(height_during_box, 456);
  EXPECT_TRUE(area_during_box);
  EXPECT_FALSE(window_->area_expanded());
  EXPECT_EQ(SpaceText(), SpaceLineFor(5 * kGiB, 2 * kGiB));
}

TEST_F(PrivacyWindowTest, TheConfirmationAsksOnceUnlessTheFolderWasChosenBefore) {
  struct Case {
    const char* name;
    bool change_first;
  } cases[] = {{"asked at the installation", false}, {"folder changed during the download", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    config_.InstallationConfirmation = "1";
    OpenDownloading();
    std::string expected = Root(1);
    if (c.change_first) {
      Report(20);
      Click(*window_, "btn_downIconPrivacy");
      backend_->SetFolderAnswer(Root(2) + "Mine");
      Click(*window_, "btn_change_path_download");
      expected = Root(2) + "Mine/";
      EXPECT_TRUE(Clicked("downloading/installation_folder_changed"));
      EXPECT_TRUE(mgr_->IsInstallAllowed());
    }
    // The confirmation's own folder choice is what the installation takes.
    WhenOpen("qel_installconfirm", [this](WindowImplBase& box) {
      backend_->SetFolderAnswer(Root(2) + "Confirmed");
      Click(box, "btn_browse");
      Click(box, "btn_install");
    });
    Report(50);
    WatchPasses(2);
    if (!c.change_first) {
      expected = Root(2) + "Confirmed/";
      EXPECT_EQ(opened_, std::vector<std::string>{"qel_installconfirm"});
    }
    WatchPasses(2);
    polls_.clear();
    EXPECT_EQ(opened_.size(), c.change_first ? 0u : 1u);
    EXPECT_EQ(mgr_->run_state().install_path, expected);
    EXPECT_EQ(Product().installFolder.rfind(expected, 0), 0u) << Product().installFolder;
    EXPECT_EQ(window_->FindControl("edit_install_path_download")->GetText(),
              expected + "Acme/Vantorix/");
    EXPECT_TRUE(mgr_->IsInstallAllowed());
    window_->PostMessage(WM_APP_EXIT);
    EXPECT_TRUE(RunUntilExit());
    window_.reset();
    opened_.clear();
    engine_.adds.clear();
  }
}

TEST_F(PrivacyWindowTest, TheForkCopyAsksNothing) {
  // It installs its host's dependents unseen; the host may be the product.
  fork_mode_ = true;
  DependentItem dependent = Dependent("302");
  dependent.ForkInstall = "1";
  config_.dependents = {dependent};
  config_.InstallationConfirmation = "1";
  WhenOpen("qel_installconfirm", "btn_install");
  Open(false);
  ASSERT_TRUE(RunUntil([this] { return !engine_.adds.empty(); }));
  EXPECT_EQ(engine_.adds.front().id, 302);
  Report(50);
  WatchPasses(2, 302);
  polls_.clear();
  EXPECT_TRUE(opened_.empty());
  EXPECT_FALSE(window_->IsWindowVisible());
}

TEST_F(PrivacyWindowTest, LeavingBeforeTheInstallationAsksAndExitEndsTheRun) {
  enum How { kMaskButton, kSystemClose, kWindowButton };
  struct Case {
    const char* name;
    How how;
    RetentionOffer offer;
    const char* button;
    bool ends;
  } cases[] = {
      {"mask button, exit", kMaskButton, {}, "btn_gray", true},
      {"system close, continue", kSystemClose, {}, "btn_ok", false},
      {"caption button of the open area, exit", kWindowButton, {}, "btn_gray", true},
      {"offer given up", kMaskButton, {1, "Stay", "A gift for you"}, "btn_gray", true},
      {"offer taken", kMaskButton, {1, "Stay", "A gift for you"}, "btn_ok", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    telemetry_.SetRetentionOffer(c.offer);
    OpenDownloading();
    Report(20);
    // The orchestrator of the case before lets go of its tasks by now.
    engine_.removes.clear();
    size_t adds = engine_.adds.size();
    size_t pops = telemetry_.Pops().size();
    WhenOpen("qel_messagebox", [&](WindowImplBase& box) {
      if (c.offer.kind == 0) {
        EXPECT_NE(box.FindControl("edit_content")->GetText().find("% downloaded."),
                  std::string::npos);
      }
      Click(box, c.button);
    });
    if (c.how == kMaskButton) {
      Click(Mask(), "btn_close");
    } else if (c.how == kSystemClose) {
      OffscreenWindowOf(window_.get())->SystemClose();
    } else {
      Click(*window_, "btn_downIconPrivacy");
      Click(*window_, "btn_close");
    }
    polls_.clear();
    // One question: the offer, or the cancel question without one.
    EXPECT_EQ(opened_, std::vector<std::string>{"qel_messagebox"});
    if (c.ends) {
      EXPECT_TRUE(RunUntilExit());
      EXPECT_EQ(telemetry_.Property("closetype"), "13");
      EXPECT_TRUE(Clicked("stop_downloading/stop_downloading_yes"));
      EXPECT_NE(std::find(engine_.removes.begin(), engine_.removes.end(), 5793),
                engine_.removes.end());
      EXPECT_FALSE(window_->IsWindowVisible());
    } else {
      Pump();
      EXPECT_FALSE(window_->closing());
      EXPECT_TRUE(window_->IsWindowVisible());
      EXPECT_EQ(window_->VisiblePage(), QelWnd::Page::kProgress);
      EXPECT_TRUE(engine_.removes.empty());
      // Going on neither restarts the download nor asks the start page's
      // questions again.
      EXPECT_EQ(engine_.adds.size(), adds);
      EXPECT_EQ(telemetry_.Pops().size(), pops + 1);
      if (c.offer.kind == 0) {
        EXPECT_TRUE(Clicked("stop_downloading/stop_downloading_no"));
      }
      window_->PostMessage(WM_APP_EXIT);
      EXPECT_TRUE(RunUntilExit());
    }
    window_.reset();
    opened_.clear();
    engine_.adds.clear();
    engine_.removes.clear();
  }
}

TEST_F(PrivacyWindowTest, AnInstallationThatBeganUnderTheCancelQuestionGoesOn) {
  struct Case {
    const char* name;
    const char* button;  // null: the box is left alone
  } cases[] = {{"left open: it closes itself", nullptr},
               {"exit chosen before it closed itself", "btn_gray"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenDownloading();
    Report(20);
    engine_.removes.clear();
    long stayed = ClickCount("stop_downloading/stop_downloading_no");
    WhenOpen("qel_messagebox", [this, &c](WindowImplBase& box) {
      if (!c.button)
        SaveShot(box, "privacy/cancel_box");
      // The orchestrator reports from its own thread.
      std::thread report([this] { window_->OnProgress(100, 50, 1, 1); });
      report.join();
      if (c.button)
        Click(box, c.button);
    });
    // The click returns once the box is gone.
    Click(Mask(), "btn_close");
    polls_.clear();
    EXPECT_EQ(opened_, std::vector<std::string>{"qel_messagebox"});
    EXPECT_EQ(ClickCount("stop_downloading/stop_downloading_no") - stayed, c.button ? 0 : 1);
    EXPECT_FALSE(Clicked("stop_downloading/stop_downloading_yes"));
    EXPECT_FALSE(window_->closing());
    EXPECT_TRUE(engine_.removes.empty());
    EXPECT_TRUE(window_->IsWindowVisible());
    // From now on only minimise is offered.
    Pump();
    EXPECT_FALSE(Visible(Mask(), "btn_close"));
    EXPECT_EQ(Place(Mask(), "btn_minimal").left, 568);
    window_->PostMessage(WM_APP_EXIT);
    EXPECT_TRUE(RunUntilExit());
    window_.reset();
    opened_.clear();
  }
}

TEST_F(PrivacyWindowTest, AResumedDownloadKeepsItsFolder) {
  std::string file = box_.Path("/state/QEL_DOWNTASK_5793.xml");
  std::filesystem::create_directories(box_.Path("/state"));
  run_state_.Configure(file, false);
  run_state_.status = "1";
  run_state_.install_path = Root(2) + "Chosen/";
  run_state_.WriteRunConfig();
  run_state_.ReadRunConfig();
  ASSERT_TRUE(run_state_.resumed());
  OpenDownloading();
  EXPECT_EQ(run_state_.install_path, Root(2) + "Chosen/");
  EXPECT_EQ(window_->FindControl("edit_install_path_download")->GetText(),
            Root(2) + "Chosen/Acme/Vantorix/");
  EXPECT_EQ(Product().installFolder, Root(2) + "Chosen/Acme/Vantorix/");
}

TEST_F(PrivacyWindowTest, OnceTheInstallationBeganClosingHidesAndTheFolderStays) {
  OpenDownloading();
  Click(*window_, "btn_settingPrivacy");
  ASSERT_TRUE(Visible(*window_, "btn_close"));
  Report(50);
  EXPECT_FALSE(Visible(*window_, "btn_close"));
  EXPECT_EQ(Place(*window_, "btn_minimal").left, 568);
  EXPECT_FALSE(Visible(Mask(), "btn_close"));
  // The folder can no longer change, also after the area opened again.
  Click(*window_, "btn_settingPrivacy");
  Click(*window_, "btn_settingPrivacy");
  EXPECT_FALSE(window_->FindControl("btn_change_path_download")->IsEnabled());
  bool picked = false;
  backend_->while_picking = [&] { picked = true; };
  Click(*window_, "btn_change_path_download");
  EXPECT_FALSE(picked);
  // The mask's close (sent while it still shows) is refused.
  window_->SendMessage(WM_MASK_CLOSE);
  EXPECT_TRUE(opened_.empty());
  EXPECT_TRUE(
      log_.Contains("[WARN] OnClose_PrivacyMode_Download, cannot close during "
                    "installation, progress="));
  // The system close hides to the tray; a tray exit only restores.
  OffscreenWindowOf(window_.get())->SystemClose();
  Pump();
  ASSERT_NE(window_->tray(), nullptr);
  EXPECT_TRUE(window_->tray()->added());
  EXPECT_FALSE(window_->IsWindowVisible());
  window_->SendMessage(WM_COMMAND, ID_TRAY_EXIT);
  EXPECT_TRUE(window_->IsWindowVisible());
  EXPECT_FALSE(window_->closing());
}

TEST_F(PrivacyWindowTest, WithoutTheMaskTheBannerHolesFollowTheCaptionButtons) {
  backend_->translucent = false;
  config_.BannerImg = "http://pages.example/banner.html";
  OpenDownloading();
  EXPECT_EQ(backend_->OpenWindow("qel_mask"), nullptr);
  auto* browser = window_->FindControl<CWebBrowserExUI>("web_banner");
  ASSERT_NE(browser, nullptr);
  auto* banner = dynamic_cast<OffscreenWebView*>(browser->view());
  ASSERT_NE(banner, nullptr);
  ASSERT_TRUE(RunUntil([&] { return banner->url() == config_.BannerImg; }));
  banner->FinishLoad();
  ASSERT_TRUE(RunUntil([&] { return !banner->calls().empty(); }));
  Place(*window_, "web_banner");
  ASSERT_TRUE(banner->visible());
  EXPECT_EQ(banner->holes(), (std::vector<RECT>{{568, 4, 592, 28}, {536, 4, 560, 28}}));
  // The installation began: close is gone and minimise took its place.
  Report(50);
  Place(*window_, "web_banner");
  EXPECT_EQ(banner->holes(), (std::vector<RECT>{{568, 4, 592, 28}}));
  EXPECT_EQ(Place(*window_, "btn_minimal").left, 568);
}

TEST_F(PrivacyWindowTest, ATrayExitLetsTheRunEndHiddenWithTheProductOpenedByItsDeepLink) {
  OpenDownloading();
  Report(20);
  window_->SendMessage(WM_COMMAND, ID_TRAY_EXIT);
  EXPECT_FALSE(window_->IsWindowVisible());
  EXPECT_FALSE(Mask().IsWindowVisible());
  EXPECT_TRUE(window_->tray() == nullptr || !window_->tray()->added());
  EXPECT_TRUE(Clicked("downloading/tray_exit"));
  EXPECT_FALSE(window_->closing());
  window_->PostMessage(WM_INSTALL_SUCCESS);
  EXPECT_TRUE(RunUntilExit());
  EXPECT_EQ(telemetry_.Property("closetype"), "0");
  EXPECT_FALSE(Visible(*window_, "lay_after"));
  ASSERT_FALSE(launches_.empty());
  const std::vector<std::string>& argv = launches_.front();
  EXPECT_EQ(argv.front(), Product().exePath);
  EXPECT_EQ(argv.back().rfind("hvapplaunch://", 0), 0u) << argv.back();
  EXPECT_EQ(argv.back(), mgr_->GetPrivacyModeParams());
}
