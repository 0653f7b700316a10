// The download as a person lives through it when things go wrong under it:
// the network lost in the middle and back again, and the installer killed
// in the middle and started again.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <map>
#include <string>

#include "e2e/support/installer_e2e.h"
#include "engine/file_calls.h"
#include "engine/resume_record.h"
#include "support/big_package.h"
#include "support/wait_for.h"

namespace e2e {
namespace {

bool SomeAnswerReached(const TestWorld& world, const std::string& file, int64_t bytes) {
  for (const WorldRequest& request : world.Journal(file)) {
    if (request.method == "GET" && request.sent >= bytes)
      return true;
  }
  return false;
}

class Network : public InstallerE2e {};

TEST_F(Network, TheDownloadGoesOnWhenTheNetworkComesBack) {
  // A connection that gets nothing for a second has stalled.
  configure_ = {"--wait", "StallMs=1000"};
  // Every answer stops after its first bytes: the download is under way.
  ASSERT_TRUE(world_.AddFault(HoldFault(kPackage, 100000)));
  std::string window = StartInstaller();
  ASSERT_FALSE(window.empty());
  BeginInstall(window);
  ASSERT_TRUE(screen_.WaitForPixel(window, 60, 352, Blue)) << "no progress page";
  ASSERT_TRUE(WaitFor([&] { return SomeAnswerReached(world_, kPackage, 100000); }));
  Shot(window, "downloading");

  // The network goes: nothing more comes, and nothing new is answered.
  ASSERT_TRUE(world_.Pause(kPackage));
  ASSERT_TRUE(world_.Release(kPackage));
  size_t asked_before = world_.Journal(kPackage).size();
  ASSERT_TRUE(WaitFor([&] { return world_.Journal(kPackage).size() > asked_before; },
                      std::chrono::seconds(120)))
      << "the silent connections were never given up";
  Shot(window, "network_lost");
  // Still the progress page, no error page.
  EXPECT_TRUE(Blue(screen_.Pixel(window, 60, 352)));
  EXPECT_FALSE(Orange(screen_.Pixel(window, 45, 58)));

  ASSERT_TRUE(world_.Resume(kPackage));
  EXPECT_TRUE(ShotProduct(WaitForProductStart())) << "the product never started";
  EXPECT_EQ(WaitForExit(installer()), 0);
  // The questions asked while the network was gone got their answers, and
  // the download went on where it stood: its silent ranges asked again
  // from where they stopped, in its first attempt. A silent range ends
  // either by its own stall or by a free connection taking it over,
  // whichever comes first.
  std::vector<WorldRequest> journal = world_.Journal(kPackage);
  for (size_t i = asked_before; i < journal.size(); ++i) {
    if (journal[i].method == "GET") {
      EXPECT_TRUE(journal[i].status == 200 || journal[i].status == 206) << journal[i].range;
    }
  }
  std::string log = Log();
  EXPECT_TRUE(log.find("[INFO] multi, failed, redownload range(") != std::string::npos ||
              log.find("[INFO] multi, take over silent range(") != std::string::npos);
  size_t attempts = 0;
  for (size_t at = 0; (at = log.find("[INFO] multi, start retry=[", at)) != std::string::npos; ++at)
    ++attempts;
  EXPECT_EQ(attempts, 2u) << "the product's or its dependent's download began again";
  EXPECT_NE(Log().find("startup ret=[42]"), std::string::npos);
}

class Resume : public InstallerE2e {
 protected:
  // The runtime document offers the demo packages again.
  void ClearRuntime() const { world_http::Request(world_.HttpUrl("/__world/runtime/clear"), "{}"); }
  static constexpr const char* kBig = "vantorix-setup-e2e-big";
  void SetUp() override {
    InstallerE2e::SetUp();
    if (scenario_.empty())  // skipped, or no world
      return;
    ClearRuntime();
    world_.Clear(kBig);
  }
  void TearDown() override {
    if (!scenario_.empty()) {
      ClearRuntime();
      world_.Clear(kBig);
      std::error_code error;
      std::filesystem::remove(world_.root() + kBig, error);
    }
    InstallerE2e::TearDown();
  }
};

TEST_F(Resume, AKilledInstallerComesBackToItsDownload) {
  BigPackage big = MakeBigPackage(world_, kBig, box_.Path("/padding"));
  OfferInRuntime(world_, big);
  // Every connection stops after 2 MB: more than a checkpoint's worth in
  // all, never the whole package.
  ASSERT_TRUE(world_.AddFault(HoldFault(kBig, 2000000)));
  std::string window = StartInstaller();
  ASSERT_FALSE(window.empty());
  BeginInstall(window);
  ASSERT_TRUE(screen_.WaitForPixel(window, 60, 352, Blue)) << "no progress page";

  // Killed once a checkpoint is on the disk.
  std::string saved = box_.Path("/var/lib/Halvern/");
  std::string temp = saved + kBig + ".~P2S";
  std::map<int64_t, int64_t> missing;
  ASSERT_TRUE(WaitFor(
      [&] {
        return ns_Drav::ReadResumeRecord(ns_Drav::PlatformFileCalls(), temp, big.size, false,
                                         &missing);
      },
      std::chrono::seconds(120)));
  Shot(window, "downloading");
  pid_t first = installer();
  ASSERT_EQ(kill(first, SIGKILL), 0);
  WaitForExit(first);
  EXPECT_TRUE(std::filesystem::exists(saved + "QEL_DOWNTASK_5793.xml"));
  world_.Clear(kBig);

  // The second start opens on the progress page and goes on.
  window = StartInstaller();
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(screen_.WaitForPixel(window, 60, 352, Blue)) << "no progress page";
  Shot(window, "resumed");
  EXPECT_TRUE(ShotProduct(WaitForProductStart())) << "the product never started";
  EXPECT_EQ(WaitForExit(installer()), 0);
  std::string log = Log();
  size_t resumed = log.find("[INFO] download resumed, task_id=[5793], present=[");
  ASSERT_NE(resumed, std::string::npos) << "no resume";
  int64_t present = std::stoll(log.substr(log.find("present=[", resumed) + 9));
  EXPECT_GT(present, 0);
  // Only what the checkpoint lacked was asked for again.
  EXPECT_EQ(BytesAskedOfMissing(missing, world_.Journal(kBig)), big.size - present);
  EXPECT_FALSE(std::filesystem::exists(saved + "QEL_DOWNTASK_5793.xml"));
}

}  // namespace
}  // namespace e2e
