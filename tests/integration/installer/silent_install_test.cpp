// The installer's whole job without a window: qel-installer Silent=1 in a
// machine sandbox against the test world, which serves the demo product,
// its dependent and the runtime document that offers them.
#include <gtest/gtest.h>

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
  // A small package of the world's files: it is fetched ninety times.
  world_.MakeFile("small-package", 4096, 11);
  const std::string url = world_.HttpUrl("/files/small-package");
  const std::string wrong = "0123456789ABCDEF0123456789ABCDEF";
  Runtime("", "{\"download_url\": \"" + url + "\", \"download_url_x64\": \"" + url +
                  "\", \"filesize\": \"4096\", \"md5\": \"" + wrong + "\", \"md5_64\": \"" + wrong +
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
  EXPECT_EQ(std::count(saved.begin(), saved.end(), "small-package"), 0);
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

}  // namespace
