// The installer's main window as a person meets it, under a display (Xvfb
// in CI) and against the test world: the start page, a click on the
// agreement and on Install, the progress page while the package comes, and
// the product's own window at the end; or the error page when the package
// cannot be had. xdotool finds the windows and clicks; the screen's pixels
// tell which page shows. Screenshots stay in build/e2e/<test>/.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "e2e/support/installer_e2e.h"
#include "support/wait_for.h"

namespace e2e {
namespace {

class InstallerWindow : public InstallerE2e {};

TEST_F(InstallerWindow, InstallsTheProductAndStartsIt) {
  // Every answer stops after its first bytes until released: the progress
  // page stays up for its screenshot.
  ASSERT_TRUE(world_.AddFault(HoldFault(kPackage, 100000)));
  std::string window = StartInstaller();
  ASSERT_FALSE(window.empty());
  EXPECT_EQ(GeometryOf(window).width, 600);
  BeginInstall(window);

  // The progress bar's left end at 60,352 (white on the start page).
  ASSERT_TRUE(screen_.WaitForPixel(window, 60, 352, Blue)) << "no progress page";
  EXPECT_EQ(GeometryOf(window).height, 400);
  EXPECT_TRUE(WaitFor([&] {
    for (const WorldRequest& request : world_.Journal(kPackage)) {
      if (request.method == "GET" && request.sent > 0)
        return true;
    }
    return false;
  })) << "no download under way";
  Shot(window, "progress");
  ASSERT_TRUE(world_.Release(kPackage));

  // The product records its start (with its pid) before it opens its window.
  pid_t product = WaitForProductStart();
  ASSERT_GT(product, 0) << "the product never started";
  ASSERT_TRUE(ShotProduct(product)) << "the product's window never showed";
  EXPECT_EQ(WaitForExit(installer()), 0);
  std::string starts = ReadFile(box_.Path("/var/lib/vantorix/starts.log"));
  EXPECT_EQ(std::count(starts.begin(), starts.end(), '\n'), 1) << starts;
  EXPECT_NE(Log().find("startup ret=[42]:\n product=[" +
                       box_.Path("/opt/Halvern/Vantorix/Vantorix") + "]"),
            std::string::npos);
}

TEST_F(InstallerWindow, ShowsTheErrorPageWhenThePackageIsGone) {
  ASSERT_FALSE(ReachTheErrorPage().empty());
  EXPECT_GT(world_.Journal(kPackage).size(), 1u) << "no retry";
  EXPECT_EQ(Log().find("startup ret="), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(box_.Path("/var/lib/vantorix/starts.log")));
}

}  // namespace
}  // namespace e2e
