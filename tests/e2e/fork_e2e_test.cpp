// The companion offer taken on the start page: once the downloads are done
// the installer starts a second copy of itself that installs the companion
// in a window nobody sees.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "e2e/support/installer_e2e.h"
#include "support/wait_for.h"

namespace e2e {
namespace {

class Fork : public InstallerE2e {
 protected:
  static bool Alive(pid_t pid) {
    std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    size_t end = stat.rfind(')');
    return end != std::string::npos && stat.compare(end + 2, 1, "Z") != 0;
  }
};

TEST_F(Fork, TheCompanionInstallsFromACopyWithAHiddenWindow) {
  configure_ = {"--with-companion"};
  std::string window = StartInstaller();
  ASSERT_FALSE(window.empty());
  // The offer's box, ticked, below the agreement once the preparation knows
  // of the companion.
  ASSERT_TRUE(screen_.WaitForPixel(window, 143, 384, Blue)) << "no companion offer";
  BeginInstall(window);

  pid_t fork = 0;
  ASSERT_TRUE(WaitFor(
      [&] {
        std::vector<pid_t> found = SandboxProcesses("OnlyForkInstallDependent=1");
        fork = found.empty() ? 0 : found.front();
        return fork != 0;
      },
      std::chrono::seconds(120)))
      << "no fork copy";
  // Until it ends, the copy shows no window of its own: the screen while it
  // installs the companion shows the first copy's alone.
  bool has_window = false, shot = false;
  size_t polls = 0;
  ASSERT_TRUE(WaitFor(
      [&] {
        ++polls;
        EXPECT_EQ(FindWindows("", fork), std::vector<std::string>{}) << "after " << polls;
        has_window = has_window || !FindWindows("", fork, false).empty();
        if (!shot && Log("hvForkQEL.log").find("[INFO] QelMgr InstallTask pid: 10819") !=
                         std::string::npos) {
          Shot("", "companion_installing");
          shot = true;
        }
        return !Alive(fork);
      },
      std::chrono::seconds(120)))
      << "the fork copy does not end";
  EXPECT_TRUE(has_window) << "the fork copy made no window";
  std::string log = Log("hvForkQEL.log");
  for (const char* line :
       {"[INFO] start, fork=[1].", "[INFO] QelWnd handle=[", "[INFO] QelMgr InstallTask pid: 10819",
        "[INFO] QelMgr InstallTask res: 0", "[INFO] exit!"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
  EXPECT_EQ(log.find("[INFO] silent mode"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(box_.Path("/opt/Halvern/LumoCenter/LumoCenter")));
  // Told not to start the companion itself.
  EXPECT_NE(ReadFile(box_.Path("/var/lib/lumocenter/setup.log")).find("\"notrun\":1"),
            std::string::npos);

  // The first copy ends as usual, with the product started.
  EXPECT_TRUE(ShotProduct(WaitForProductStart())) << "the product never started";
  EXPECT_EQ(WaitForExit(installer()), 0);
  EXPECT_NE(Log().find("[INFO] Fork install dependent: "), std::string::npos);
}

}  // namespace
}  // namespace e2e
