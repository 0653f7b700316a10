// The installer's whole job without a window: qel-installer Silent=1 in a
// machine sandbox against the test world, which serves the demo product,
// its dependent and the runtime document that offers them.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "silent_install_fixture.h"

namespace {

TEST_F(SilentInstall, InstallsTheProductAndItsDependent) {
  RunEnd end = Run();
  ASSERT_EQ(end.code, 0) << end.err;
  EXPECT_EQ(Versions(kProductId), std::vector<std::string>{"2.1.0.15"});
  EXPECT_EQ(Versions(kDependentId), std::vector<std::string>{"1.4.2.7"});
  EXPECT_TRUE(std::filesystem::exists(box_->Path("/opt/Halvern/Vantorix/Vantorix")));
  EXPECT_TRUE(std::filesystem::exists(box_->Path("/opt/Halvern/Velmora/Velmora")));
  ExpectInOrder({
      "[INFO] silent mode",
      "[INFO] PrepareDown",
      "[INFO] BuildInstallPara, product startup=[1].",
      "[INFO] BuildInstallPara dependent startup=[0].",
      "[INFO] QelMgr StartDownTask: 6021,",
      "[INFO] QelMgr StartDownTask: 5793,",
      "[INFO] QelMgr InstallTask pid: 6021",
      "[INFO] QelMgr InstallTask res: 0",
      "[INFO] QelMgr InstallTask pid: 5793",
      "[INFO] QelMgr InstallTask res: 0",
      "[INFO] silent, installed.",
  });
  // Silent mode never starts the product, and a finished job leaves no run
  // state and (by default) no packages behind.
  EXPECT_FALSE(std::filesystem::exists(box_->Path("/var/lib/vantorix/starts.log")));
  EXPECT_FALSE(std::filesystem::exists(RunStateFile()));
  EXPECT_EQ(SavedFiles(), std::vector<std::string>{});
  EXPECT_NE(end.err.find("installed"), std::string::npos) << end.err;
}

TEST_F(SilentInstall, ExitCodeEightWithTheTargetVersionInstalledIsSuccess) {
  ScopedEnv fault("VANTORIX_SETUP_EXIT", "installed:8");
  RunEnd end = Run();
  ASSERT_EQ(end.code, 0) << end.err;
  EXPECT_EQ(Count("[INFO] QelMgr InstallTask pid: 5793"), 1u);
  EXPECT_EQ(Count("[WARN] QelMgr InstallTask, product [5793] found matching version [2.1.0.15] "
                  "for target [2.1.0.15] despite error code [8]. Treating as success."),
            1u);
  EXPECT_EQ(Versions(kProductId), std::vector<std::string>{"2.1.0.15"});
}

TEST_F(SilentInstall, AFailedInstallerIsRetriedByItsCategory) {
  struct Case {
    const char* fault;
    int exit_code;       // of the silent run
    size_t runs;         // of the product's installer
    const char* delays;  // of its retries, as logged
  } cases[] = {
      // Fatal (1) once, then success: one retry after 2000 ms.
      {"1", 0, 2, "2000"},
      // Cancelled (5) every time: one retry, then the run fails.
      {"5", 3, 2, "500"},
      // A crash is an unknown code (0xC0000005): three retries, then the end.
      {"crash", 3, 4, "1000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    NewMachine();
    std::string once = c.exit_code == 0 ? box_->Path("/fault-once") : "";
    ScopedEnv fault("VANTORIX_SETUP_EXIT", c.fault);
    ScopedEnv fault_once("VANTORIX_SETUP_FAULT_ONCE", once.empty() ? nullptr : once.c_str());
    RunEnd end = Run();
    EXPECT_EQ(end.code, c.exit_code) << end.err;
    EXPECT_EQ(Count("[INFO] QelMgr InstallTask pid: 5793"), c.runs);
    EXPECT_EQ(Count(std::string("[INFO] silent, retry, pid=[5793], delay=[") + c.delays + "]."),
              1u);
    if (c.exit_code == 0) {
      EXPECT_EQ(Versions(kProductId), std::vector<std::string>{"2.1.0.15"});
    } else {
      EXPECT_EQ(Versions(kProductId), std::vector<std::string>{});
      EXPECT_NE(end.err.find("installer of package 5793 failed"), std::string::npos) << end.err;
      // The run state stays for the next run; the dependent is installed.
      EXPECT_TRUE(std::filesystem::exists(RunStateFile()));
      EXPECT_EQ(Versions(kDependentId), std::vector<std::string>{"1.4.2.7"});
    }
  }
}

TEST_F(SilentInstall, ADigestMismatchIsFetchedAgainThenFails) {
  const std::string wrong = "0123456789ABCDEF0123456789ABCDEF";
  Runtime("", "{\"md5\": \"" + wrong + "\", \"md5_64\": \"" + wrong +
                  "\", \"history_md5_32\": null, \"history_md5_64\": null}");
  RunEnd end = Run();
  EXPECT_EQ(end.code, 2) << end.err;
  EXPECT_NE(end.err.find("status 11"), std::string::npos) << end.err;
  // Eight retries of the package in all, each a download of its own.
  EXPECT_EQ(Count("[INFO] silent, retry, pid=[5793]"), 8u);
  EXPECT_EQ(Count("[ERROR] multi, check md5 failed after all retries!"), 9u * 10u);
  EXPECT_EQ(Count("[INFO] QelMgr InstallTask pid: 5793"), 0u);
  EXPECT_EQ(Versions(kProductId), std::vector<std::string>{});
  // A package that never matched is not kept.
  std::vector<std::string> saved = SavedFiles();
  EXPECT_EQ(std::count(saved.begin(), saved.end(), kProduct), 0);
}

TEST_F(SilentInstall, AMissingPackageFailsWithoutInstallingAnything) {
  std::string missing = world_.HttpUrl("/packages/no-such-package");
  Runtime("", "{\"download_url\": \"" + missing + "\", \"download_url_x64\": \"" + missing + "\"}");
  RunEnd end = Run();
  EXPECT_EQ(end.code, 2) << end.err;
  EXPECT_EQ(Count("[INFO] silent, retry, pid=[5793]"), 8u);
  EXPECT_EQ(Versions(kProductId), std::vector<std::string>{});
}

TEST_F(SilentInstall, AnOptionalDependentWithoutAddressIsLeftOut) {
  Runtime("",
          "{\"bind\": {\"Url_Down\": \"\", \"Url_Downx64\": \"\", \"ForceInstall\": "
          "\"false\"}}");
  RunEnd end = Run();
  ASSERT_EQ(end.code, 0) << end.err;
  EXPECT_EQ(Versions(kProductId), std::vector<std::string>{"2.1.0.15"});
  EXPECT_EQ(Versions(kDependentId), std::vector<std::string>{});
}

TEST_F(SilentInstall, TheServiceStrategyProbesAndSlicesTheProductDownload) {
  ServiceWorld service;
  std::string error;
  ASSERT_TRUE(service.Load("products", &error)) << error;
  service.Clear();
  ASSERT_TRUE(
      service.Answer("/secondary/v3/downloader/strategy/preheat",
                     R"("auth": true, "json": {"code": 0, "data": {"preheat_file_size_mb": 1,)"
                     R"( "max_probe_time_s": 5, "version": "pv2", "hit_strategy": true}})"));
  ASSERT_TRUE(service.Answer(
      "/secondary/v3/downloader/strategy",
      R"("auth": true, "json": {"code": 0, "data": {"slice_count": 6, "concurrency": 3,)"
      R"( "slice_upper_limit": 64, "target_slice_size": 1, "version": "sv3", "hit_strategy": true,)"
      R"( "network_tier_label": "fast", "package_tier_min_mb": "1", "package_tier_max_mb": "64"}})"));
  RunEnd end = Run();
  service.Clear();
  ASSERT_EQ(end.code, 0) << end.err;
  ExpectInOrder({
      "[INFO] BuildProductAndDepentTask, preheat hit, pid=[5793], preheat_file_size_mb=[1], "
      "max_probe_time_s=[5], version=[pv2]",
      "[INFO] BuildProductAndDepentTask, slice strategy hit, pid=[5793], slice_count=[6], "
      "concurrency=[3], target_slice_size=[1], network_tier=[fast], package_tier_min_mb=[1], "
      "package_tier_max_mb=[64]",
      "[INFO] QelMgr StartDownTask: 5793,",
      "[INFO] download, task_id=[5793], thread=[3],",
  });
  // The probe fetched the package's first megabyte.
  std::vector<WorldRequest> requests = world_.Journal(kProduct);
  EXPECT_TRUE(std::any_of(requests.begin(), requests.end(),
                          [](const WorldRequest& r) { return r.range == "bytes=0-1048575"; }));
  EXPECT_EQ(Versions(kProductId), std::vector<std::string>{"2.1.0.15"});
}

// The product needs the prerequisite runtime, and the companion comes as a
// dependent that a second, hidden copy of the installer installs.
class SilentPrerequisites : public SilentInstall {
 protected:
  void ClearPackages() {
    for (const char* name : {"runtime-setup", "lumo-setup"})
      world_.Clear(name);
  }
  void SetUp() override {
    SilentInstall::SetUp();
    ClearPackages();
  }
  // A fork copy must not outlive the machine it works on.
  void TearDown() override {
    if (Count("[INFO] Fork install dependent: ") > 0) {
      EXPECT_TRUE(WaitForForkCopy());
    }
    SilentInstall::TearDown();
    ClearPackages();
  }
  static constexpr const char* kForkLog = "hvForkQEL.log";
  // The fork copy's last line: it has ended (its code in the line).
  bool WaitForForkCopy() const {
    return WaitUntil([&] { return Count("[INFO] exit! code=", kForkLog) > 0; });
  }
};

TEST_F(SilentPrerequisites, RuntimeFirstThenTheProductAndAForkCopyInstallsTheCompanion) {
  configure_ = {"--with-runtime", "--with-companion"};
  RunEnd end = Run();
  ASSERT_EQ(end.code, 0) << end.err;
  EXPECT_EQ(Versions(kDotNetProductId), std::vector<std::string>{"4.8.4084.0"});
  EXPECT_TRUE(IsDotNetInstalled("4.5"));
  EXPECT_EQ(Versions(kProductId), std::vector<std::string>{"2.1.0.15"});
  EXPECT_EQ(Versions(kDependentId), std::vector<std::string>{"1.4.2.7"});
  ExpectInOrder({
      "[INFO] runtime check, min=[4.5], registry=[0].",
      "[INFO] QelMgr StartDownTask: 9876,",
      "[INFO] QelMgr InstallTask pid: 9876",
      "[INFO] QelMgr InstallTask res: 0",
      "[INFO] QelMgr InstallTask pid: 6021",
      "[INFO] QelMgr InstallTask pid: 5793",
      "[INFO] silent, installed.",
  });
  // The first copy starts one fork copy and installs no companion itself.
  EXPECT_EQ(Count("[INFO] Fork install dependent: "), 1u);
  EXPECT_EQ(Count("[INFO] QelMgr InstallTask pid: 10819"), 0u);

  ASSERT_TRUE(WaitForForkCopy());
  EXPECT_EQ(Count("[INFO] exit! code=[0]", kForkLog), 1u);
  ExpectInOrder(
      {"[INFO] start, fork=[1].", "[INFO] set select lang=[en].", "[INFO] set host hwnd=[0].",
       "[INFO] silent mode", "[INFO] host info path=[", "[INFO] QelMgr InstallTask pid: 10819",
       "[INFO] QelMgr InstallTask res: 0", "[INFO] silent, installed."},
      kForkLog);
  for (int other : {kDotNetProductId, kDependentId, kProductId})
    EXPECT_EQ(Count("[INFO] QelMgr StartDownTask: " + std::to_string(other), kForkLog), 0u);
  EXPECT_EQ(Versions(kLumoCenterProductId), std::vector<std::string>{"3.2.0.8"});
  EXPECT_TRUE(IsLumoCenterInstalled());

  // The companion's setup was told not to start it and got the host
  // information file.
  std::string record = ReadFile(box_->Path("/var/lib/lumocenter/setup.log"));
  ASSERT_FALSE(record.empty());
  CJsonObject json(record.substr(0, record.find('\n')));
  int32_t not_run = 0;
  std::string path, info;
  ASSERT_TRUE(json.GetMember("notrun", not_run));
  ASSERT_TRUE(json.GetMember("hostinfopath", path));
  ASSERT_TRUE(json.GetMember("hostinfo", info));
  EXPECT_EQ(not_run, 1);
  EXPECT_EQ(path.rfind(box_->Path("/tmp/Halvern/QEL/qel_fork_lumo_"), 0), 0u) << path;
  std::string own_version;
  ASSERT_TRUE(GetFileVersionText(Installer(), &own_version));
  EXPECT_EQ(info, "{\"product_id\":\"5793\",\"prodcutver\":\"2.1.0.15\",\"qelversion\":\"" +
                      own_version + "\",\"selectlang\":\"en\"}");
  EXPECT_FALSE(std::filesystem::exists(box_->Path("/var/lib/lumocenter/starts.log")));
}

TEST_F(SilentPrerequisites, TheCheckerAnswersForRuntimeTwoPointZero) {
  configure_ = {"--with-runtime", "--runtime-min", "2.0"};
  RunEnd end = Run();
  ASSERT_EQ(end.code, 0) << end.err;
  EXPECT_EQ(Count("[INFO] runtime checker verdict=[0]."), 1u);
  EXPECT_EQ(Count("[INFO] QelMgr StartDownTask: 9876,"), 1u);
  EXPECT_EQ(Versions(kDotNetProductId), std::vector<std::string>{"4.8.4084.0"});
  // Installed now: the next run's checker passes and the runtime is not
  // fetched again.
  end = Run();
  ASSERT_EQ(end.code, 0) << end.err;
  EXPECT_EQ(Count("[INFO] runtime check, min=[2.0], registry=[1]."), 1u);
  EXPECT_EQ(Count("[INFO] runtime checker verdict=[1]."), 1u);
  EXPECT_EQ(Count("[INFO] QelMgr StartDownTask: 9876,"), 0u);
  // No companion offered: no fork copy.
  EXPECT_EQ(Count("[INFO] Fork install dependent: "), 0u);
  EXPECT_FALSE(std::filesystem::exists(box_->Path("/tmp/Halvern/QEL/NFWCHK.exe")));
  EXPECT_FALSE(std::filesystem::exists(box_->Path("/tmp/Halvern/QEL/NFWCHK.exe.config")));
}

// A package large enough for checkpoints, served from the world's files:
// the product's setup with a block of random bytes among its resources.
class SilentResume : public SilentInstall {
 protected:
  static constexpr const char* kBig = kBigPackage;

  // The journal of an earlier test's big package would satisfy a wait for
  // this test's bytes before its installer even runs.
  void SetUp() override {
    SilentInstall::SetUp();
    world_.Clear(kBig);
  }

  // The runtime document offers the big package instead of the product's,
  // and the world holds each of its answers after `hold_after` bytes.
  int64_t OfferBigPackage(int64_t hold_after) {
    BigPackage big = MakeBigPackage(world_, kBig, box_->Path("/padding"));
    OfferInRuntime(world_, big);
    EXPECT_TRUE(
        world_.AddFault(std::string("{\"file\": \"") + kBig +
                        "\", \"fault\": \"hold\", \"after\": " + std::to_string(hold_after) + "}"));
    return big.size;
  }
};

TEST_F(SilentResume, AKilledRunResumesItsDownload) {
  // Every connection stops after 2 MB: more than a checkpoint's worth in
  // all, never the whole package.
  int64_t size = OfferBigPackage(2000000);
  pid_t pid = Start({"Silent=1", "Lang=en"});
  std::string temp;
  std::map<int64_t, int64_t> record;
  ASSERT_TRUE(WaitUntil([&] {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(SaveFolder(), error)) {
      if (entry.path().extension() == ".~P2S")
        temp = entry.path();
    }
    return !temp.empty() &&
           ns_Drav::ReadResumeRecord(ns_Drav::PlatformFileCalls(), temp, size, false, &record);
  }));
  kill(pid, SIGKILL);
  Wait(pid);
  world_.Clear(kBig);
  EXPECT_TRUE(std::filesystem::exists(RunStateFile()));

  RunEnd end = Run();
  ASSERT_EQ(end.code, 0) << end.err;
  EXPECT_EQ(Versions(kProductId), std::vector<std::string>{"2.1.0.15"});
  // The first attempt of the second run starts from the record.
  int64_t present = -1;
  for (const std::string& line : Messages()) {
    if (present < 0 && line.rfind("[INFO] download resumed, task_id=[5793], present=[", 0) == 0)
      present = std::stoll(line.substr(line.find("present=[") + 9));
  }
  ASSERT_GT(present, 30 * 1024 * 1024);
  // The second run asks only for bytes that the last checkpoint lacked,
  // each once.
  EXPECT_EQ(BytesAskedOfMissing(record, world_.Journal(kBig)), size - present);
}

TEST_F(SilentResume, SigtermCancelsAndTheNextRunResumes) {
  OfferBigPackage(1000000);
  pid_t pid = Start({"Silent=1", "Lang=en"});
  // The product's download is under way once a connection has got as far
  // as the world lets it.
  ASSERT_TRUE(WaitUntil([&] {
    std::vector<WorldRequest> requests = world_.Journal(kBig);
    return std::any_of(requests.begin(), requests.end(),
                       [](const WorldRequest& r) { return r.sent >= 1000000; });
  }));
  kill(pid, SIGTERM);
  RunEnd end = Wait(pid);
  EXPECT_EQ(end.code, 13) << end.err;
  EXPECT_NE(end.err.find("the next run resumes"), std::string::npos) << end.err;
  EXPECT_TRUE(std::filesystem::exists(RunStateFile()));
  std::vector<std::string> saved = SavedFiles();
  EXPECT_EQ(std::count(saved.begin(), saved.end(), std::string(kBig) + ".~P2S"), 1);
  EXPECT_EQ(Versions(kProductId), std::vector<std::string>{});

  world_.Clear(kBig);
  end = Run();
  ASSERT_EQ(end.code, 0) << end.err;
  // (The dependent may have been cut short too and resume beside it.)
  EXPECT_GE(Count("[INFO] download resumed, task_id=[5793], present=["), 1u);
  EXPECT_EQ(Versions(kProductId), std::vector<std::string>{"2.1.0.15"});
}

}  // namespace
