/*
 * Tests for relaunching through pkexec. ElevationCommand builds pkexec, then env, then a filtered
 * list of session variables, then the executable and its arguments. ElevationVariables picks those
 * variables and adds an XAUTHORITY fallback. RelaunchElevated runs the command and reports kExited
 * with the exit code, kRefused for 126 and 127, or kStartFailed with an errno when a path is
 * unusable. FakePkexec is built with an exit code or kRun and exposes its path, folder, received
 * arguments and whether it ran.
 */
#include "platform/elevation.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "platform/desktop_user.h"
#include "support/fake_pkexec.h"

namespace {

namespace fs = std::filesystem;

// Arguments a shell would split, expand or run.
const std::vector<std::string> kAwkwardArgs = {"Lang=de DE", "\"quoted\" 'too'", "$(id);`id`|x",
                                               "",           "--user",           "a=b=c"};

TEST(ElevationTest, CommandCarriesOnlyTheSessionVariablesUnchanged) {
  ElevationRequest request;
  request.executable = "/opt/my tools/qel-installer";
  request.args = kAwkwardArgs;
  request.environment = {"PATH=/home/u/bin:/usr/bin",
                         "LD_PRELOAD=/home/u/evil.so",
                         "HOME=/home/u",
                         "TMPDIR=/home/u/tmp",
                         "DISPLAY=:0",
                         "XAUTHORITY=/run/user/1000/.mutter-Xwaylandauth x",
                         "LC_ALL=de_DE.UTF-8",
                         "QEL_SYSROOT=/tmp/box \"1\"",
                         "LANG=",
                         "WAYLAND_DISPLAY=wayland-0",
                         "XDG_RUNTIME_DIR=/run/user/1000",
                         "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus,guid=a=b",
                         "DISPLAYX=:9"};
  // QEL_ELEVATED=1 comes first, then the kept variables in a fixed order that differs from the
  // input order, with values untouched. PATH, LD_PRELOAD, HOME, TMPDIR, an empty LANG and DISPLAYX
  // are dropped, which shows names match exactly rather than by prefix.
  std::vector<std::string> expected = {
      "/usr/bin/pkexec",
      "/usr/bin/env",
      "QEL_ELEVATED=1",
      "DISPLAY=:0",
      "WAYLAND_DISPLAY=wayland-0",
      "XAUTHORITY=/run/user/1000/.mutter-Xwaylandauth x",
      "XDG_RUNTIME_DIR=/run/user/1000",
      "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus,guid=a=b",
      "LC_ALL=de_DE.UTF-8",
      "QEL_SYSROOT=/tmp/box \"1\"",
      "/opt/my tools/qel-installer"};
  expected.insert(expected.end(), kAwkwardArgs.begin(), kAwkwardArgs.end());
  EXPECT_EQ(ElevationCommand(request), expected);
}

// Root's home holds no cookie for the user's X display.
TEST(ElevationTest, XauthorityFallsBackToTheCallersCookie) {
  TempDir home;
  TempDir empty_home;
  WriteFile(home.path() + ".Xauthority", "cookie");
  std::string cookie = home.path() + ".Xauthority";
  struct Case {
    std::vector<std::string> environment;
    std::string xauthority;  // empty: none
  } cases[] = {
      {{"DISPLAY=:0", "HOME=" + home.path()}, cookie},
      {{"DISPLAY=:0", "HOME=" + home.path().substr(0, home.path().size() - 1)}, cookie},
      {{"DISPLAY=:0", "HOME=" + home.path(), "XAUTHORITY=/x/auth"}, "/x/auth"},
      {{"DISPLAY=:0", "HOME=" + empty_home.path()}, ""},
      {{"WAYLAND_DISPLAY=wayland-0", "HOME=" + home.path()}, ""},
      {{"DISPLAY=:0", "HOME=relative/"}, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> vars = ElevationVariables(c.environment);
    EXPECT_EQ(EnvironmentValue(vars, "XAUTHORITY"), c.xauthority) << c.environment[1];
    // Counting the entries proves XAUTHORITY is never added twice.
    EXPECT_EQ(std::count_if(vars.begin(), vars.end(),
                            [](const std::string& v) { return v.rfind("XAUTHORITY=", 0) == 0; }),
              c.xauthority.empty() ? 0 : 1)
        << c.environment[1];
  }
}

TEST(ElevationTest, ResultFollowsPkexecsExitCode) {
  struct Case {
    int code;
    ElevationStatus status;
  } cases[] = {
      {0, ElevationStatus::kExited},    {3, ElevationStatus::kExited},
      {255, ElevationStatus::kExited},  {126, ElevationStatus::kRefused},
      {127, ElevationStatus::kRefused},
  };
  for (const Case& c : cases) {
    FakePkexec pkexec(c.code);
    ElevationRequest request{pkexec.path(), "/opt/q/qel-installer", kAwkwardArgs, {"DISPLAY=:1"}};
    ElevationResult result = RelaunchElevated(request);
    EXPECT_EQ(result.status, c.status) << c.code;
    EXPECT_EQ(result.exit_code, c.code);
    std::vector<std::string> command = ElevationCommand(request);
    // The fake receives the whole command except its own path in front.
    EXPECT_EQ(pkexec.args(), std::vector<std::string>(command.begin() + 1, command.end()));
  }
}

// The whole way: env(1) sets the variables and runs the executable with
// its arguments; nothing else of the caller's environment arrives.
TEST(ElevationTest, ElevatedCopyGetsItsArgumentsAndSessionAndItsCodeComesBack) {
  FakePkexec pkexec(FakePkexec::kRun);
  std::string copy = pkexec.folder() + "copy";
  // The script writes its arguments NUL-separated and its environment to files beside itself, then
  // exits with 7.
  WriteFile(copy,
            "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$0.args\"\n"
            "env > \"$0.env\"\nexit 7\n");
  fs::permissions(copy, fs::perms::owner_all);
  ElevationRequest request{
      pkexec.path(),
      copy,
      kAwkwardArgs,
      {"DISPLAY=:5 \"$(id)\"", "LANG=de_DE.UTF-8", "SECRET=x", "HOME=/nowhere"}};
  ElevationResult result = RelaunchElevated(request);
  EXPECT_EQ(result.status, ElevationStatus::kExited);
  EXPECT_EQ(result.exit_code, 7);
  std::string args;
  for (const std::string& arg : kAwkwardArgs)
    args += arg + '\0';
  EXPECT_EQ(ReadFile(copy + ".args"), args);
  std::string env = ReadFile(copy + ".env");
  // The leading newline makes the match start a line, so a WAYLAND_DISPLAY entry could not satisfy
  // it.
  EXPECT_NE(env.find("\nDISPLAY=:5 \"$(id)\"\n"), std::string::npos) << env;
  EXPECT_NE(env.find("QEL_ELEVATED=1\n"), std::string::npos) << env;
  EXPECT_NE(env.find("LANG=de_DE.UTF-8\n"), std::string::npos) << env;
  EXPECT_EQ(env.find("SECRET"), std::string::npos) << env;
}

TEST(ElevationTest, SignalEndsTheCopyWith128PlusTheSignal) {
  FakePkexec pkexec(FakePkexec::kRun);
  // The shell kills itself with SIGTERM, so the result is kExited with 128 + 15 = 143.
  ElevationRequest request{pkexec.path(), "/bin/sh", {"-c", "kill -TERM $$"}, {"DISPLAY=:1"}};
  ElevationResult result = RelaunchElevated(request);
  EXPECT_EQ(result.status, ElevationStatus::kExited);
  EXPECT_EQ(result.exit_code, 128 + SIGTERM);
}

// Nothing is looked up on PATH, and a path env(1) would take for a variable
// never reaches it.
TEST(ElevationTest, StartFailures) {
  FakePkexec pkexec(0);
  // PATH holds the fake, so a bare "pkexec" would be found if it were looked up; the EINVAL below
  // shows it is not.
  ScopedEnv path("PATH", pkexec.folder().c_str());
  struct Case {
    std::string pkexec;
    std::string executable;
    int error;
  } cases[] = {
      {pkexec.folder() + "missing", "/opt/q/qel-installer", ENOENT},
      {"pkexec", "/opt/q/qel-installer", EINVAL},
      {"", "/opt/q/qel-installer", EINVAL},
      {pkexec.path(), "qel-installer", EINVAL},
      {pkexec.path(), "", EINVAL},
      {pkexec.path(), "/opt/a=b/qel-installer", EINVAL},
  };
  for (const Case& c : cases) {
    ElevationResult result = RelaunchElevated({c.pkexec, c.executable, {}, {"DISPLAY=:1"}});
    EXPECT_EQ(result.status, ElevationStatus::kStartFailed) << c.pkexec << " " << c.executable;
    EXPECT_EQ(result.error, c.error) << c.pkexec << " " << c.executable;
  }
  // No case may have reached the fake.
  EXPECT_FALSE(pkexec.ran());
}

}  // namespace
