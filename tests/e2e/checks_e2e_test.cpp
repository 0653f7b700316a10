// The checks between the Install click and the download, as a person meets
// them: the product running from its folder, and a disk too small for it.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "e2e/support/installer_e2e.h"
#include "support/wait_for.h"

namespace e2e {
namespace {

class Checks : public InstallerE2e {};

TEST_F(Checks, TheRunningProductIsClosedAndTheInstallGoesOn) {
  // Installed once, and started from its folder.
  ASSERT_EQ(WaitForExit(Launch({"Silent=1", "Lang=en"})), 0);
  std::string product = box_.Path("/opt/Halvern/Vantorix/Vantorix");
  pid_t running = Spawn({product});
  ASSERT_TRUE(ShotProduct(running, "product_before")) << "the product's window never showed";

  std::string window = StartInstaller();
  ASSERT_FALSE(window.empty());
  BeginInstall(window);
  // "Vantorix is currently running": Close Automatically.
  std::string running_box = WaitForDialog(installer(), {window}, "product_running");
  ASSERT_FALSE(running_box.empty());
  ClickPrimary(running_box);
  EXPECT_NE(WaitForExit(running), -1) << "the product still runs";

  // The same version is installed: the question whether to cover it.
  std::string cover_box = WaitForDialog(installer(), {window, running_box}, "cover_installed");
  ASSERT_FALSE(cover_box.empty());
  ClickPrimary(cover_box);

  // Installed again, and started by the installer.
  pid_t again = WaitForProductStart(2);
  EXPECT_TRUE(ShotProduct(again)) << "the product never started again";
  EXPECT_NE(again, running);
  EXPECT_EQ(WaitForExit(installer()), 0);
  EXPECT_NE(Log().find("startup ret=[42]:\n product=[" + product + "]"), std::string::npos);
}

// A small volume mounted as the default folder's, gone again at the end.
class SmallVolume {
 public:
  SmallVolume(const std::string& folder, const char* size) : folder_(folder) {
    std::filesystem::create_directories(folder);
    std::string options = std::string("size=") + size;
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0)
      mounted_ = true;
    else
      error_ = errno;
  }
  ~SmallVolume() {
    if (mounted_)
      umount2(folder_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  int error() const { return error_; }

 private:
  std::string folder_;
  bool mounted_ = false;
  int error_ = 0;
};

TEST_F(Checks, AFullDiskLeadsToAnotherFolder) {
  // Room for the dependent (which installs to its own folder there), not
  // for the product and its installer.
  SmallVolume small(box_.Path("/opt"), "16m");
  if (!small.mounted())
    GTEST_SKIP() << "cannot mount a small volume for the default folder (mount: "
                 << strerror(small.error()) << "; it needs root)";
  std::string other = box_.Path("/big");
  std::filesystem::create_directories(other);

  std::string window = StartInstaller();
  ASSERT_FALSE(window.empty());
  BeginInstall(window);
  std::string box = WaitForDialog(installer(), {window}, "disk_full");
  ASSERT_FALSE(box.empty());
  Button primary;
  ASSERT_TRUE(screen_.WaitForPrimaryButton(box, &primary));

  // The folder button at the right end of the folder row, 32 pixels above
  // the buttons; the folder dialog takes a typed path.
  ASSERT_TRUE(Screen::Click(box, 435, primary.top - 32));
  std::string chooser = WaitForDialog(installer(), {window, box});
  ASSERT_FALSE(chooser.empty()) << "no folder dialog";
  ASSERT_TRUE(Screen::Key("ctrl+l"));
  ASSERT_TRUE(Screen::Type(other + "/"));
  Shot(chooser, "folder_dialog");
  ASSERT_TRUE(Screen::Key("Return"));
  ASSERT_TRUE(WaitFor([&] { return FindWindows("", installer()).size() == 2; }))
      << "the folder dialog stays";
  Screen::Raise(box);
  Shot(box, "folder_changed");
  ClickPrimary(box);

  EXPECT_TRUE(ShotProduct(WaitForProductStart())) << "the product never started";
  EXPECT_EQ(WaitForExit(installer()), 0);
  std::string installed = other + "/Halvern/Vantorix/Vantorix";
  EXPECT_TRUE(std::filesystem::exists(installed));
  EXPECT_FALSE(std::filesystem::exists(box_.Path("/opt/Halvern/Vantorix")));
  EXPECT_NE(Log().find("startup ret=[42]:\n product=[" + installed + "]"), std::string::npos);
}

}  // namespace
}  // namespace e2e
