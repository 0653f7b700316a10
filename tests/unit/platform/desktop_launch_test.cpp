/*
 * Tests for LaunchForDesktopUser, which starts an argument vector in a given folder and returns
 * either a pid or an errno value. The started program is not a child of the test, so WaitGone
 * polls ProcessExists until it has gone. The cases check that arguments pass with no shell
 * interpretation and that a bare name is searched on PATH. They also check that start failures
 * come back as an error with pid 0, and that as root with SUDO_UID set the program runs with that
 * user's ids, home, name and display.
 */
#include "platform/desktop_launch.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/process.h"
#include "support/sysroot.h"

namespace {

namespace fs = std::filesystem;

// Waits until the started program has ended: it is not our child, so it
// cannot be waited for.
bool WaitGone(pid_t pid) {
  // The loop polls every 5 ms for up to 60 s and returns false on timeout, so the caller's ASSERT
  // fails instead of hanging.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (ProcessExists(pid)) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Started for the effective user unless a test says otherwise.
class DesktopLaunchTest : public ::testing::Test {
 protected:
  // Both variables are cleared so that, by default, launches run as the effective user.
  ScopedEnv pkexec_{"PKEXEC_UID", nullptr};
  ScopedEnv sudo_{"SUDO_UID", nullptr};
};

TEST_F(DesktopLaunchTest, RunsTheArgumentVectorAsItIs) {
  TempDir dir;
  std::string record = dir.path() + "args";
  std::vector<std::string> argv = {QEL_CHECKED_RUN_HELPER, "args", record, "a b", "\"q\"",
                                   "$HOME;`id`",           "",     "--x"};
  DesktopLaunchResult result = LaunchForDesktopUser({argv, dir.path()});
  ASSERT_EQ(result.error, 0);
  ASSERT_GT(result.pid, 0);
  ASSERT_TRUE(WaitGone(result.pid));
  // The record holds the helper path followed by every argument after the mode and record path,
  // each ended by NUL. It includes the empty one, and the quotes, $, ; and backticks arrive
  // literally.
  std::string expected = std::string(QEL_CHECKED_RUN_HELPER) + '\0' + "a b" + '\0' + "\"q\"" +
                         '\0' + "$HOME;`id`" + '\0' + '\0' + "--x" + '\0';
  EXPECT_EQ(ReadFile(record), expected);
}

TEST_F(DesktopLaunchTest, SearchesThePathAndStartsInTheFolder) {
  TempDir dir;
  std::string out = dir.path() + "pwd";
  DesktopLaunchResult result = LaunchForDesktopUser(
      {{"sh", "-c", "pwd > \"$0\".tmp && mv \"$0\".tmp \"$0\"", out}, dir.path()});
  ASSERT_EQ(result.error, 0);
  ASSERT_TRUE(WaitGone(result.pid));
  // pwd prints the folder without the trailing slash that dir.path() carries.
  EXPECT_EQ(ReadFile(out), dir.path().substr(0, dir.path().size() - 1) + "\n");
}

TEST_F(DesktopLaunchTest, FailuresAreTheErrorsOfTheStart) {
  TempDir dir;
  WriteFile(dir.path() + "plain", "#!/bin/sh\n");
  fs::permissions(dir.path() + "plain", fs::perms(0644));
  struct Case {
    std::vector<std::string> argv;
    std::string folder;
    int error;
  } cases[] = {
      {{dir.path() + "missing"}, "", ENOENT},
      {{"qel-no-such-program-anywhere"}, "", ENOENT},
      {{""}, "", ENOENT},
      {{}, "", EINVAL},
      {{"true"}, dir.path() + "missing/", ENOENT},
  };
  for (const Case& c : cases) {
    DesktopLaunchResult result = LaunchForDesktopUser({c.argv, c.folder});
    EXPECT_EQ(result.error, c.error) << (c.argv.empty() ? "" : c.argv[0]);
    EXPECT_EQ(result.pid, 0);
  }
  if (geteuid() != 0) {
    // Root may run what has no execute bit.
    EXPECT_EQ(LaunchForDesktopUser({{dir.path() + "plain"}, ""}).error, EACCES);
  }
}

TEST_F(DesktopLaunchTest, AnElevatedLaunchRunsAsTheDesktopUser) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root";
  struct passwd* nobody = getpwuid(65534);
  if (!nobody)
    GTEST_SKIP() << "no user 65534";
  SysrootSandbox box;
  // The sandbox root is opened to 0755 and the shared folder to 0777 so the unprivileged user can
  // reach it and write the output there.
  fs::permissions(box.root(), fs::perms(0755));
  std::string out = box.Path("/shared/");
  fs::create_directories(out);
  fs::permissions(out, fs::perms(0777));
  ScopedEnv sudo("SUDO_UID", "65534");
  ScopedEnv display("DISPLAY", ":7");
  DesktopLaunchResult result = LaunchForDesktopUser(
      {{"sh", "-c", "echo \"$(id -u) $(id -g) $HOME $USER $DISPLAY $(pwd)\" > \"$0\"", out + "id"},
       ""});
  ASSERT_EQ(result.error, 0);
  ASSERT_TRUE(WaitGone(result.pid));
  // The home does not exist: the program starts in "/".
  EXPECT_EQ(ReadFile(out + "id"), "65534 " + std::to_string(nobody->pw_gid) + " " +
                                      box.Path(nobody->pw_dir) + " " + nobody->pw_name + " :7 /\n");

  // A program only root may run is refused for the user.
  WriteFile(out + "private", "#!/bin/sh\n");
  fs::permissions(out + "private", fs::perms(0700));
  // The script is root-owned with mode 0700, so once the launch runs as the other user, exec fails
  // with EACCES.
  EXPECT_EQ(LaunchForDesktopUser({{out + "private"}, ""}).error, EACCES);
}

}  // namespace
