/*
 * Tests for QelMgr, which prepares the package list from local configuration and server runtime
 * values, hands packages to a download engine, reacts to the engine's callbacks by package id, and
 * fills telemetry. OrchestratorTest supplies config_, runtime_, a recording window, an engine log,
 * telemetry, a log, run state and a clock now_. customize_ can replace services such as now and
 * fork_install before Make builds a manager, and mgr_ holds that manager. Tests push packages,
 * call the callbacks directly, and check what the window, engine, telemetry and log recorded.
 */
#include "install/qel_mgr.h"

#include <gtest/gtest.h>

#include "foundation/file_util.h"
#include "orchestrator_fixture.h"
#include "platform/resources.h"

namespace {

// InstallTime values of 120 and 600 are kept, while 90, 700, -5 and empty fall back to 240. An
// only-local flag of "1" uses the local page unless the server URL carries back_url=. In that case
// the server URL is kept up to back_url=, the local page becomes its value, and the rest ("&y=2")
// is dropped. A flag of "0" uses a non-empty server URL. An empty flag, or an empty server URL,
// gives the local page.
TEST_F(OrchestratorTest, PreparationChoosesFromServerOrLocal) {
  struct Case {
    const char* install_time;
    uint32_t estimate;
    const char* only_local;
    const char* server_install_url;
    const char* install_url;
  } cases[] = {
      {"90", 240, "1", "", "https://local/install"},
      {"700", 240, "1", "https://srv/i?x=1", "https://local/install"},  // no back_url=
      {"120", 120, "1", "https://srv/i?back_url=zzz&y=2",
       "https://srv/i?back_url=https://local/install"},
      {"600", 600, "0", "https://srv/i?x=1", "https://srv/i?x=1"},
      {"-5", 240, "0", "", "https://local/install"},
      {"", 240, "", "https://srv/i?x=1", "https://local/install"},
  };
  for (const Case& c : cases) {
    config_.InstallTime = c.install_time;
    // Installurl pairs the only-local flag with the local page.
    config_.Installurl = {c.only_local, "https://local/install"};
    runtime_.install_url = c.server_install_url;
    QelMgr& mgr = Make();
    mgr.PrepareDown();
    EXPECT_EQ(mgr.install_time_estimate(), c.estimate) << c.install_time;
    EXPECT_EQ(mgr.GetInstallPageUrl(), c.install_url) << c.server_install_url;
  }
}

TEST_F(OrchestratorTest, PreparationPagesLanguagesBannerAndDotNet) {
  config_.Url_License = "https://local/license";
  config_.Languages = "en,de";
  config_.Dotnetminver = "4.5";
  config_.Dotneturl = "https://local/ndp.exe";
  // dotnet_missing_ makes the fake .NET check report the runtime as missing, so preparation adds a
  // .NET package. dotnet_asked_ records the minimum the check was asked for.
  dotnet_missing_ = true;
  runtime_.banner_url = "https://srv/banner";
  runtime_.version = "2.1.0";
  {
    QelMgr& mgr = Make();
    mgr.PrepareDown();
    EXPECT_EQ(mgr.GetLicensePageUrl(), "https://local/license");
    EXPECT_EQ(mgr.GetLanguageList(), "en,de");
    EXPECT_EQ(mgr.GetBannerUrl(), "https://srv/banner");
    EXPECT_EQ(dotnet_asked_, "4.5");
    ASSERT_EQ(mgr.packages().size(), 2u);
    const PackageTask& dotnet = mgr.packages()[0];  // installed first
    EXPECT_EQ(dotnet.productId, kDotNetProductId);
    EXPECT_EQ(dotnet.type, PT_DOTNET);
    EXPECT_EQ(dotnet.url, "https://local/ndp.exe");
    EXPECT_EQ(telemetry_.Property("dotnetver"), "4.5");
    // Preparation sends exactly one retention query. It carries product id 5793, the server's
    // version and the client sign.
    ASSERT_EQ(telemetry_.RetentionQueries().size(), 1u);
    EXPECT_EQ(telemetry_.RetentionQueries()[0].product_id, 5793);
    EXPECT_EQ(telemetry_.RetentionQueries()[0].product_version, "2.1.0");
    EXPECT_EQ(telemetry_.RetentionQueries()[0].client_sign, "{SIGN}");
  }
  // The server's values win; the server's .NET pair only when both are set.
  config_.BannerImg = "https://local/banner";
  runtime_.oiap_url = "https://srv/license";
  runtime_.languages = "fr";
  // A server minimum is set but its URL is empty, so the local pair is kept and the check is still
  // asked for 4.5.
  runtime_.netfx_minver = "4.8";
  runtime_.netfxlite_url = "";
  dotnet_missing_ = false;
  QelMgr& mgr = Make();
  mgr.PrepareDown();
  EXPECT_EQ(mgr.GetLicensePageUrl(), "https://srv/license");
  EXPECT_EQ(mgr.GetLanguageList(), "fr");
  // A local banner, once configured, is used at once instead of the server's banner, and the log
  // says so.
  EXPECT_EQ(mgr.GetBannerUrl(), "https://local/banner");
  EXPECT_EQ(dotnet_asked_, "4.5");
  EXPECT_EQ(mgr.packages().size(), 1u);
  EXPECT_TRUE(log_.Contains("[INFO] PrepareDown, use local banner url immediately."));
}

// The first preparation finds no product entry and counts as a first install. Writing PID 5793, a
// Version and InstallInfo under the 64-bit view makes the next preparation see the product as
// installed.
TEST_F(OrchestratorTest, AnInstalledProductClearsTheFirstInstallFlag) {
  Make().PrepareDown();
  EXPECT_TRUE(telemetry_.IsFirstInstall());
  RegKey key;
  ASSERT_TRUE(key.Create(RegRoot::kLocalMachine, "Software\\Acme\\Vantorix", RegView::k64));
  key.WriteDword("PID", 5793);
  key.WriteString("Version", "2.0.1.5");
  key.WriteString("InstallInfo", "1");
  Make().PrepareDown();
  EXPECT_FALSE(telemetry_.IsFirstInstall());
  EXPECT_TRUE(log_.Contains("[INFO] pid=[5793] already install version=[2.0.1.5]."));
}

// With no packages, every type's install succeeds, the window records no installs, and
// FillTaskSummary returns false because there is nothing to sum.
TEST_F(OrchestratorTest, EmptyListInstallsNothingAndHasNoSummary) {
  QelMgr& mgr = Make();
  for (int type : {PT_DOTNET, PT_DEPENDENT, PT_PRODUCT})
    EXPECT_TRUE(mgr.InstallTask(type));
  EXPECT_FALSE(mgr.FillTaskSummary());
  EXPECT_TRUE(window_.installed.empty());
}

TEST_F(OrchestratorTest, UnknownIdChangesNoPackageButProgressIsStillReported) {
  QelMgr& mgr = Make();
  mgr.packages().push_back(Package(1, PT_PRODUCT, "/d/"));
  mgr.packages().push_back(Package(2, PT_DEPENDENT, "/d/"));
  mgr.OnFileSize(1, 100);
  mgr.OnProgress(1, 40, 100, 7);
  ASSERT_EQ(window_.progress.size(), 1u);
  // Progress sums every package: 40 bytes of 100, with two packages listed.
  EXPECT_EQ(window_.progress.back(), (RecordingWindow::Progress{100, 40, 2, 1}));
  // Id 99 matches no package. Size and progress change nothing, yet progress is re-sent with the
  // same totals, and start, failure and success record nothing at all.
  mgr.OnFileSize(99, 5000);
  mgr.OnProgress(99, 4000, 5000, 1);
  mgr.OnDownloadStart(99);
  mgr.OnDownloadFailed(99, 3);
  mgr.OnDownloadSuccess(99, 0);
  ASSERT_EQ(window_.progress.size(), 3u);
  EXPECT_EQ(window_.progress[1], window_.progress[0]);
  EXPECT_EQ(window_.progress[2], window_.progress[0]);
  EXPECT_TRUE(window_.finished.empty());
  EXPECT_TRUE(telemetry_.ErrorReports().empty());
  for (const PackageTask& t : mgr.packages())
    EXPECT_EQ(t.downStatus, kStateNotStarted);
  // fork_installs_ counts the calls to the fork install step.
  EXPECT_EQ(fork_installs_, 0);
}

TEST_F(OrchestratorTest, DownloadSuccessCompletesThePackageAndStartsTheForkStepAtTheEnd) {
  QelMgr& mgr = Make();
  mgr.packages().push_back(Package(1, PT_PRODUCT, "/d/"));
  mgr.packages().push_back(Package(2, PT_DEPENDENT, "/d/"));
  mgr.OnDownloadStart(1);
  EXPECT_EQ(mgr.FindPackage(1)->downStatus, kStateRunning);
  EXPECT_EQ(mgr.FindPackage(1)->downStart, now_);
  mgr.OnProgress(1, 60, 100, 7);
  mgr.OnProgress(2, 10, 50, 7);
  now_ += 30;
  mgr.OnDownloadSuccess(1, 1);
  EXPECT_EQ(window_.finished, (std::vector<std::pair<int, int>>{{1, 1}}));
  // Success sets downloaded to the known size, 100, even though the last progress said 60.
  EXPECT_EQ(mgr.FindPackage(1)->downloaded, 100);
  EXPECT_EQ(mgr.FindPackage(1)->downStatus, kStateDone);
  EXPECT_EQ(mgr.FindPackage(1)->downEnd, now_);
  // Package 1 now counts 100 of 100, and package 2 has 10 of 50, giving 110 of 150.
  EXPECT_EQ(window_.progress.back(), (RecordingWindow::Progress{150, 110, 2, 2}));
  EXPECT_EQ(fork_installs_, 0);
  mgr.OnDownloadSuccess(2, 0);
  EXPECT_EQ(window_.progress.back(), (RecordingWindow::Progress{150, 150, 2, 2}));
  // The fork step starts only after the last package succeeds, and only once.
  EXPECT_EQ(fork_installs_, 1);
  EXPECT_EQ(telemetry_.Dependents().count(2), 1u);  // its version recorded
}

// Each download ends on a thread of its own: the one that ends while the
// product is being completed must not take the product as done before its
// version is known, or the fork copy is told an empty host version. Here the
// dependent ends when the product's completion asks for the time.
TEST_F(OrchestratorTest, ADownloadEndingWhileTheProductCompletesSeesItWhole) {
  std::string folder = box_.Path("/d/");
  std::filesystem::create_directories(folder);
  std::string error;
  ASSERT_EQ(ReplaceFile(folder + "p.bin", "program", 0755), 0);
  // Writing a VERSION resource into p.bin gives the product's completion a version to read into
  // packageVersion.
  ASSERT_TRUE(WriteResources(folder + "p.bin", {{"VERSION", "2.1.0.15"}}, &error)) << error;
  bool armed = false;
  std::vector<std::string> versions_at_fork;
  customize_ = [&](QelMgrServices& s) {
    s.now = [&] {
      if (armed) {
        armed = false;
        mgr_->OnDownloadSuccess(2, 0);
      }
      return now_;
    };
    s.fork_install = [&] { versions_at_fork.push_back(mgr_->FindPackage(1)->packageVersion); };
  };
  QelMgr& mgr = Make();
  mgr.packages().push_back(Package(1, PT_PRODUCT, folder));
  mgr.packages().push_back(Package(2, PT_DEPENDENT, folder));
  mgr.OnFileName(1, "p.bin");
  armed = true;
  mgr.OnDownloadSuccess(1, 0);
  // armed turning false proves that the dependent's success ran inside the product's completion.
  // Exactly one fork call followed, and it saw the full version.
  EXPECT_FALSE(armed);
  EXPECT_EQ(versions_at_fork, std::vector<std::string>{"2.1.0.15"});
}

TEST_F(OrchestratorTest, DownloadErrorsAreReportedOncePerCodeAndOptionalOnesHidden) {
  QelMgr& mgr = Make();
  mgr.packages().push_back(Package(1, PT_PRODUCT, "/d/"));
  mgr.packages().push_back(Package(2, PT_DEPENDENT, "/d/"));
  mgr.packages().push_back(Package(3, PT_DEPENDENT, "/d/"));
  mgr.FindPackage(3)->mustInstall = false;
  mgr.OnDownloadFailed(1, 7);
  mgr.OnDownloadFailed(1, 7);
  mgr.OnDownloadFailed(2, 7);
  mgr.OnDownloadFailed(2, 12);
  mgr.OnDownloadFailed(3, 9);
  auto reports = telemetry_.ErrorReports();
  // Only the first failure for each error code is reported, across all packages. Package 1's
  // second err 7 and package 2's err 7 are skipped, while err 12 is new.
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].remark, "pid=1, download err=7");
  EXPECT_FALSE(reports[0].with_installer_log);
  EXPECT_EQ(reports[1].remark, "pid=2, download err=12");
  EXPECT_EQ(window_.finished,
            (std::vector<std::pair<int, int>>{{1, 7}, {1, 7}, {2, 7}, {2, 12}, {3, 0}}));
  EXPECT_EQ(mgr.FindPackage(3)->downStatus, kStateFailed);
  EXPECT_EQ(mgr.FindPackage(3)->downError, 9);
  EXPECT_EQ(telemetry_.Dependents()[3].download_error, 9);
}

TEST_F(OrchestratorTest, StartDownTaskHandsOverOneTypeAndMarksTheRunStarted) {
  QelMgr& mgr = Make();
  PackageTask product = Package(1, PT_PRODUCT, "/d/");
  product.targetVersion = "2.1";
  product.md5List = "aa,bb";
  product.strategyHit = 1;
  product.sliceCount = 8;
  product.concurrency = 4;
  mgr.packages().push_back(Package(2, PT_DEPENDENT, "/d/"));
  mgr.packages().push_back(product);
  mgr.StartDownTask(PT_DOTNET);
  // No .NET package is listed, so starting that type hands nothing to the engine.
  EXPECT_TRUE(engine_.adds.empty());
  mgr.StartDownTask(PT_PRODUCT);
  ASSERT_EQ(engine_.adds.size(), 1u);
  const EngineLog::Add& add = engine_.adds[0];
  EXPECT_EQ(add.url, product.url);
  EXPECT_EQ(add.folder, "/d/");
  EXPECT_EQ(add.id, 1);
  EXPECT_EQ(add.version, "2.1");
  EXPECT_EQ(add.md5, "aa,bb");
  // strategyHit reaches the engine as its flags, while sliceCount and concurrency pass through
  // unchanged.
  EXPECT_EQ(add.flags, 1);
  EXPECT_EQ(add.slices, 8);
  EXPECT_EQ(add.concurrency, 4);
  EXPECT_EQ(telemetry_.UrlCounts()[product.url], 1);
  EXPECT_EQ(run_state_.status, "1");
  EXPECT_TRUE(log_.Contains("[INFO] QelMgr StartDownTask: 1, /d/, 2.1, aa,bb"));
}

TEST_F(OrchestratorTest, RetryRerunsAVerifiedPackageOrDownloadsAgain) {
  QelMgr& mgr = Make();
  std::string folder = Root(1);
  mgr.packages().push_back(Package(1, PT_PRODUCT, folder));
  mgr.packages().push_back(Package(2, PT_DEPENDENT, folder));
  for (int id : {1, 2}) {
    PackageTask& t = *mgr.FindPackage(id);
    t.md5List = "m" + std::to_string(id);
    t.historyMd5 = "h";
    t.downRetries = 1;
    t.installStatus = kStateFailed;
    t.downStatus = kStateDone;
    mgr.OnFileName(id, "setup.bin");
    // OnFileName sets packagePath to the folder plus the name, and OnMd5Match marks the file as
    // verified.
    mgr.OnMd5Match(id);
  }
  WriteFile(folder + "setup.bin", "package");
  mgr.FindPackage(2)->mustInstall = false;
  mgr.FindPackage(2)->packagePath = folder + "gone.bin";
  // Package 1 is verified and its file exists, so the retry only resets the install status and
  // downloads nothing.
  mgr.RetryDownTask(1);
  EXPECT_TRUE(engine_.adds.empty());
  EXPECT_EQ(mgr.FindPackage(1)->installStatus, kStateNotStarted);
  EXPECT_EQ(mgr.FindPackage(1)->downStatus, kStateDone);

  mgr.RetryDownTask(2);  // verified, but the file is gone
  // The file of package 2 is gone, so it is downloaded again. The MD5 list, the history MD5 and
  // the retry count are kept.
  ASSERT_EQ(engine_.adds.size(), 1u);
  EXPECT_EQ(engine_.adds[0].md5, "m2");
  const PackageTask& again = *mgr.FindPackage(2);
  EXPECT_EQ(again.md5List, "m2");
  EXPECT_EQ(again.historyMd5, "h");
  EXPECT_EQ(again.downStatus, kStateNotStarted);
  EXPECT_EQ(again.downRetries, 1);
  // Fetched again, the optional dependent must now be installed: its
  // failure is reported and blocks its type.
  EXPECT_TRUE(again.mustInstall);
  mgr.OnDownloadFailed(2, 5);
  EXPECT_EQ(window_.finished.back(), (std::pair<int, int>{2, 5}));
  EXPECT_EQ(telemetry_.ErrorReports().size(), 1u);
  EXPECT_FALSE(mgr.InstallTask(PT_DEPENDENT));
}

TEST_F(OrchestratorTest, NotificationSlotsRecordWhatTheyAreTold) {
  std::string state_file = box_.Path("/state.xml");
  run_state_.Configure(state_file, false);
  QelMgr& mgr = Make();
  mgr.packages().push_back(Package(1, PT_PRODUCT, "/d/"));
  mgr.packages().push_back(Package(2, PT_DEPENDENT, "/d/"));
  mgr.OnFileName(2, "dep.bin");
  EXPECT_EQ(mgr.FindPackage(2)->packagePath, "/d/dep.bin");
  // Only the product's file name goes into the run state, with ".~P2S" appended, and it is also
  // written to the configured state file.
  EXPECT_EQ(run_state_.tmp_package_path, "");
  mgr.OnFileName(1, "setup.bin");
  EXPECT_EQ(mgr.FindPackage(1)->fileName, "setup.bin");
  EXPECT_EQ(run_state_.tmp_package_path, "/d/setup.bin.~P2S");
  EXPECT_NE(ReadFile(state_file).find("/d/setup.bin.~P2S"), std::string::npos);

  mgr.OnRetry(1, 3);
  int64_t first = now_;
  now_ += 5;
  mgr.OnRetry(2, 4);
  // first_retry_time keeps the time of the first retry. Later retries update only their own
  // package and the retrytips property.
  EXPECT_EQ(mgr.first_retry_time(), first);
  EXPECT_EQ(mgr.FindPackage(2)->retryTime, now_);
  EXPECT_EQ(mgr.FindPackage(2)->retryValue, 4);
  EXPECT_EQ(telemetry_.Property("retrytips"), "4");
  mgr.OnAttemptEnd(2, 1, 0);
  EXPECT_EQ(mgr.FindPackage(2)->attemptEndTime, now_);

  mgr.OnFileMd5(1, "ABC");
  mgr.OnMd5Match(1);
  mgr.OnFileError(1, 4, 112);
  mgr.OnPackageInfoFailed(1, 6);
  mgr.OnDnsCacheCleared(1, 0);
  EXPECT_EQ(telemetry_.Property("downpackagemd5"), "ABC");
  // Each extra-info key ends in the package id. A file error is written as "code-detail", here
  // 4-112.
  EXPECT_EQ(telemetry_.ExtraInfo(),
            (std::vector<std::string>{
                "{\"filemd5_1\":\"ABC\"}", "{\"matchmd5_1\":1}", "{\"pkg_opt_failed_1\":\"4-112\"}",
                "{\"get_pkg_info_failed_1\":6}", "{\"clear_dns_cache_1\":0}"}));
  mgr.OnRangeIp(1, "10.0.0.1");
  mgr.OnRangeIp(2, "10.0.0.1");
  EXPECT_EQ(telemetry_.HostCounts()["10.0.0.1"], 2);
  mgr.OnDnsQueried(1, "cdn.example", "1.2.3.4,5.6.7.8");
  EXPECT_EQ(telemetry_.DnsReports().size(), 1u);
  mgr.OnThreadConfig(1, 16, 65536);
  EXPECT_EQ(mgr.FindPackage(1)->downloadThreads, 16);
  EXPECT_EQ(mgr.FindPackage(1)->bufferSize, 65536);
  mgr.OnResumed(1, int64_t{5} << 32);
  for (const char* line : {
           "[INFO] get pkg info failed! task_id=[1], err=[6].",
           "[INFO] clear dns cache, task_id=[1], err=[0].",
           "[INFO] query dns, domain=[cdn.example], ips=[1.2.3.4,5.6.7.8].",
           "[INFO] download, task_id=[1], thread=[16], buffer=[65536].",
           "[INFO] download resumed, task_id=[1], present=[21474836480].",
       })
    EXPECT_TRUE(log_.Contains(line)) << line;
}

TEST_F(OrchestratorTest, PrepareReportsTheFirstAttemptOnly) {
  QelMgr& mgr = Make();
  PackageTask task = Package(1, PT_DEPENDENT, "/d/");
  task.sliceCount = 6;
  task.concurrency = 3;
  task.strategyVersion = "v2";
  task.networkTier = "fast";
  task.tierMinMb = "100";
  task.tierMaxMb = "500";
  mgr.packages().push_back(task);
  mgr.OnPrepare(1);
  mgr.FindPackage(1)->downStatus = kStateRunning;
  mgr.OnPrepare(1);
  mgr.FindPackage(1)->downStatus = kStateNotStarted;
  mgr.FindPackage(1)->downRetries = 1;
  mgr.OnPrepare(1);
  auto downloads = telemetry_.Downloads();
  // Only the first call is reported. The second finds the download already running, and the third
  // finds downRetries at 1.
  ASSERT_EQ(downloads.size(), 1u);
  const DownloadReport& r = downloads[0];
  EXPECT_EQ(r.state, "begin");
  EXPECT_EQ(r.type, "depend");
  // The domain is the host of the package's URL.
  EXPECT_EQ(r.domain, "cdn.example");
  EXPECT_EQ(r.times, 1);
  // The package tier joins the minimum and maximum, giving "100-500".
  EXPECT_EQ(r.package_tier, "100-500");
  EXPECT_EQ(r.strategy_version, "v2");
  EXPECT_EQ(r.network_tier, "fast");
  EXPECT_EQ(r.chunk_cnt, 6);
  EXPECT_EQ(r.concurrency_cnt, 3);
  EXPECT_TRUE(log_.Contains("[INFO] prepare download, task_id=[1]."));
}

TEST_F(OrchestratorTest, SummaryAddsDownloadedBytesInSixtyFourBits) {
  QelMgr& mgr = Make();
  PackageTask product = Package(1, PT_PRODUCT, "/d/");
  PackageTask dependent = Package(2, PT_DEPENDENT, "/d/");
  PackageTask dotnet = Package(kDotNetProductId, PT_DOTNET, "/d/");
  // Each package holds 3 GiB, so the 6 GiB total needs 64 bits.
  int64_t gib3 = int64_t{3} << 30;
  for (PackageTask* t : {&product, &dependent}) {
    t->downloaded = gib3;
    t->totalSize = gib3;
  }
  product.downStart = 1000;
  product.downEnd = 1002;
  dependent.downStart = 1001;
  dependent.downEnd = 1001;
  product.installStart = 2000;  // still running: the end is now
  product.packageVersion = "2.1.0.3";
  dotnet.downStatus = kStateDone;
  dotnet.installResult = 5;
  now_ = 2010;
  mgr.packages() = {dotnet, dependent, product};
  EXPECT_TRUE(mgr.FillTaskSummary());
  // Download time runs from the earliest start, 1000, to the latest end, 1002, giving 2 s. The
  // speed is then 6 GiB / 2 = 3 GiB.
  EXPECT_EQ(telemetry_.Property("downtime"), "2");
  EXPECT_EQ(telemetry_.Property("downspeed"), std::to_string(gib3));  // 6 GiB / 2 s
  // The install has no end yet, so now (2010) minus its start (2000) gives 10.
  EXPECT_EQ(telemetry_.Property("installtime"), "10");
  EXPECT_EQ(telemetry_.Property("packagesize"), std::to_string(gib3));
  EXPECT_EQ(telemetry_.Property("prodcutver"), "2.1.0.3");
  EXPECT_EQ(telemetry_.Property("dotnetdownstate"), "3");
  EXPECT_EQ(telemetry_.Property("dotnetinstallcode"), "5");
  DependentTimes times = telemetry_.Dependents()[2].times;
  EXPECT_EQ(times.down_start, 1001u);
  EXPECT_EQ(times.down_end, 1001u);
}

TEST_F(OrchestratorTest, ConstructionAndShutdown) {
  {
    QelMgr& mgr = Make();
    // Construction registers the manager as the engine's callback.
    EXPECT_EQ(engine_.callback, &mgr);
    EXPECT_EQ(mgr.GetDefaultInstallFolder(), box_.Path("/opt/"));
    mgr.packages().push_back(Package(1, PT_PRODUCT, "/d/"));
    mgr.packages().push_back(Package(2, PT_DEPENDENT, "/d/"));
    mgr_.reset();
  }
  // Destroying the manager removes each package from the engine in list order.
  EXPECT_EQ(engine_.removes, (std::vector<int>{1, 2}));
  config_.PrivacyPost = "1";
  QelMgr& mgr = Make();
  EXPECT_TRUE(mgr.IsPrivacyMode());
  EXPECT_TRUE(mgr.IsInstallAllowed());
  mgr.SetConfirmationShowing(true);
  // In privacy mode, a showing confirmation blocks the install. Outside privacy mode it does not.
  EXPECT_FALSE(mgr.IsInstallAllowed());
  config_.PrivacyPost = "0";
  QelMgr& open = Make();
  open.SetConfirmationShowing(true);
  EXPECT_TRUE(open.IsInstallAllowed());
}

TEST_F(OrchestratorTest, NotSupportX86JudgedByServerFirst) {
  struct Case {
    const char* local;
    const char* server;
    bool result;
    const char* judge;
  } cases[] = {
      {"1", "", true, "[INFO] IsNotSupportX86 use local judge"},
      {"0", "", false, "[INFO] IsNotSupportX86 use local judge"},
      {"1", "0", false, "[INFO] IsNotSupportX86 use server judge"},
      {"0", "1", true, "[INFO] IsNotSupportX86 use server judge"},
  };
  // A non-empty server value decides over the local one, and an empty server value leaves the
  // local one in charge. Both values and the chosen source are logged.
  for (const Case& c : cases) {
    config_.NotSupportWin32 = c.local;
    runtime_.not_support_win32 = c.server;
    QelMgr& mgr = Make();
    mgr.PrepareDown();
    log_.Start("install_orchestrator_test");
    EXPECT_EQ(mgr.IsNotSupportX86(), c.result) << c.local << "|" << c.server;
    EXPECT_TRUE(log_.Contains(std::string("[INFO] IsNotSupportX86 local config = ") + c.local));
    EXPECT_TRUE(log_.Contains(std::string("[INFO] IsNotSupportX86 server config = ") + c.server));
    EXPECT_TRUE(log_.Contains(c.judge));
  }
}

}  // namespace
