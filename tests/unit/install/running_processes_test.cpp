/*
 * Exercises GetRunningProcesses and TerminateAllRunningProcesses against real child processes,
 * along with the orchestrator steps built on them. The fixture copies sleep and sh into a sandbox
 * folder so processes can be found by that path. Start launches them and Reap or the destructor
 * ends them, so none outlive a test. Ending checks each listed process again: one that has exited,
 * or now runs another program, is logged as failed to open and left alone. The last tests cover
 * where LocalAppData resolves and how an elevated run starts the product as the desktop user.
 */
#include "install/running_processes.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "orchestrator_fixture.h"
#include "platform/known_folders.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "support/wait_for.h"

namespace {

namespace fs = std::filesystem;

std::string ExeOf(pid_t pid) {
  std::error_code ec;
  // /proc/<pid>/exe names the program the process runs. Through ec, an unreadable link yields an
  // empty string instead of throwing.
  return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).string();
}

bool Listed(const RunningProcesses& found, pid_t pid) {
  std::vector<int32_t> ids = found.ids();
  return std::find(ids.begin(), ids.end(), pid) != ids.end();
}

// A copy of a system program at a path of the sandbox, and children of it.
class RunningProcessesTest : public OrchestratorTest {
 protected:
  RunningProcessesTest() : folder_(box_.Path("/opt/Acme/Vantorix/")) {
    fs::create_directories(folder_);
    for (const char* program : {"sleep", "sh"}) {
      // Copied rather than linked, so /proc reports a path inside the folder as the executable.
      fs::copy_file(std::string("/bin/") + program, folder_ + program);
      fs::permissions(folder_ + program, fs::perms(0755));
    }
  }
  ~RunningProcessesTest() override {
    // Ends and waits for every child a test did not reap itself.
    for (pid_t pid : children_) {
      TerminateProcess(pid, 1000);
      int code = 0;
      WaitProcess(pid, -1, &code);
    }
  }

  // Spawns argv and records the pid for the destructor. It then waits until /proc names argv[0] as
  // the executable; before that point a search by path could miss the process.
  pid_t Start(const std::vector<std::string>& argv) {
    pid_t pid = 0;
    int error = 0;
    EXPECT_TRUE(SpawnProcess(argv, {}, &pid, &error)) << error;
    children_.push_back(pid);
    // Running from its own file once exec'd.
    EXPECT_TRUE(WaitFor([&] { return ExeOf(pid) == argv[0]; }));
    return pid;
  }

  // Drops the pid from children_ so the destructor does not end it a second time, and returns its
  // exit code.
  int Reap(pid_t pid) {
    int code = -1;
    EXPECT_EQ(WaitProcess(pid, -1, &code), WaitResult::kExited);
    children_.erase(std::find(children_.begin(), children_.end(), pid));
    return code;
  }

  std::string folder_;
  std::vector<pid_t> children_;
};

TEST_F(RunningProcessesTest, FindsCopiesByPathButNeverItselfAndEndsThem) {
  pid_t first = Start({folder_ + "sleep", "60"});
  pid_t second = Start({folder_ + "sleep", "61"});
  RunningProcesses found;
  ASSERT_TRUE(GetRunningProcesses(folder_, &found));
  // Both copies match by folder prefix, even though their arguments differ.
  EXPECT_EQ(found.ids().size(), 2u);
  EXPECT_TRUE(Listed(found, first) && Listed(found, second));
  EXPECT_TRUE(log_.Contains("[INFO] GetRunningProcesses, exePath=[" + folder_ + "]"));
  EXPECT_TRUE(log_.Contains("[INFO] GetRunningProcesses, found PID=[" + std::to_string(first) +
                            "], path=[" + folder_ + "sleep]"));
  EXPECT_TRUE(log_.Contains("[INFO] GetRunningProcesses, found [2] matching processes."));

  // Letter case counts; an empty path is no path.
  std::string upper = folder_;
  // An upper-case copy of the folder, to show that matching is case-sensitive.
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  RunningProcesses none;
  EXPECT_FALSE(GetRunningProcesses(upper, &none));
  EXPECT_FALSE(GetRunningProcesses("", &none));
  EXPECT_TRUE(none.ids().empty());

  // This process, though its own path contains the text.
  RunningProcesses own;
  // Searched by the test binary's own path. Only the absence of the own pid is checked, not the
  // return value.
  GetRunningProcesses(OwnExecutablePath(), &own);
  EXPECT_FALSE(Listed(own, getpid()));

  TerminateAllRunningProcesses(found);
  // 128 + 15 is the code reported for a process ended by signal 15 (SIGTERM).
  EXPECT_EQ(Reap(first), 128 + 15);
  EXPECT_EQ(Reap(second), 128 + 15);
  EXPECT_TRUE(log_.Contains("[INFO] TerminateAllRunningProcesses: terminated PID=[" +
                            std::to_string(first) + "]."));
}

TEST_F(RunningProcessesTest, ARetryEndsTheCopiesThatRunFromTheInstalledProduct) {
  RegKey key;
  // A record under product id 5793 supplies the install path that CloseRunningCopies searches.
  ASSERT_TRUE(key.Create(RegRoot::kLocalMachine, "Software\\Acme\\Vantorix", RegView::k64));
  ASSERT_TRUE(key.WriteDword("PID", 5793));
  ASSERT_TRUE(key.WriteString("InstallInfo", "x"));
  ASSERT_TRUE(key.WriteString("InstallPath", folder_));
  pid_t pid = Start({folder_ + "sleep", "60"});

  // While run-time install is allowed, the copy is left running and the count is 0.
  config_.AllowRunTimeInstall = "1";
  EXPECT_EQ(Make().CloseRunningCopies(), 0);
  EXPECT_TRUE(ProcessExists(pid));

  config_.AllowRunTimeInstall = "0";
  // Otherwise the number of copies ended is returned and one process_detected event is sent.
  EXPECT_EQ(Make().CloseRunningCopies(), 1);
  EXPECT_NE(Reap(pid), 0);
  EXPECT_EQ(telemetry_.Pops(), std::vector<std::string>{"process_detected"});
  // Nothing runs from there any more, and a product without a record is
  // looked for nowhere.
  EXPECT_EQ(Make().CloseRunningCopies(), 0);
  ASSERT_TRUE(DeleteRegKey(RegRoot::kLocalMachine, "Software\\Acme", RegView::k64));
  pid_t other = Start({folder_ + "sleep", "61"});
  // Without the record, the new copy is not found even though it runs from the same folder.
  EXPECT_EQ(Make().CloseRunningCopies(), 0);
  EXPECT_TRUE(ProcessExists(other));
}

TEST_F(RunningProcessesTest, AnEndedProcessFailsToOpenAndTheNextIsStillEnded) {
  pid_t gone = Start({folder_ + "sleep", "60"});
  pid_t alive = Start({folder_ + "sleep", "61"});
  RunningProcesses found;
  ASSERT_TRUE(GetRunningProcesses(folder_, &found));
  ASSERT_TRUE(Listed(found, gone));
  // Ended and reaped after being listed, so its pid in found no longer names a live process.
  ASSERT_TRUE(TerminateProcess(gone, 5000));
  Reap(gone);

  // The stale pid is logged and skipped, and the loop goes on to end the live one.
  TerminateAllRunningProcesses(found);
  EXPECT_TRUE(log_.Contains("[ERROR] TerminateAllRunningProcesses: failed to open PID=[" +
                            std::to_string(gone) + "], error=[3]."));
  EXPECT_EQ(Reap(alive), 128 + 15);
}

TEST_F(RunningProcessesTest, AProcessThatNoLongerRunsTheProductIsLeftAlone) {
  std::string fifo = box_.Path("/tmp/go");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Matches now; after reading the pipe it becomes another program.
  pid_t pid = Start({folder_ + "sh", "-c", "read x < \"$0\"; exec /bin/sleep 60", fifo});
  RunningProcesses found;
  ASSERT_TRUE(GetRunningProcesses(folder_, &found));
  ASSERT_TRUE(Listed(found, pid));
  WriteFile(fifo, "go\n");
  // Waits until the executable is no longer under the folder, which shows the exec has happened.
  ASSERT_TRUE(WaitFor([&] { return ExeOf(pid).rfind(folder_, 0) != 0; }));

  // The process still exists but no longer runs from the folder, so ending it is refused and it
  // survives.
  TerminateAllRunningProcesses(found);
  EXPECT_TRUE(log_.Contains("[ERROR] TerminateAllRunningProcesses: failed to open PID=[" +
                            std::to_string(pid) + "], error=[3]."));
  EXPECT_TRUE(ProcessExists(pid));
}

TEST_F(RunningProcessesTest, LocalAppDataNeedsAGraphicalSession) {
  // Clears the elevation and Wayland variables, so only DISPLAY decides the cases below.
  ScopedEnv pkexec("PKEXEC_UID", nullptr);
  ScopedEnv sudo("SUDO_UID", nullptr);
  ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  config_.CustomInstallPath = "%LocalAppData%";
  {
    // Without a graphical session both lookups give an empty path.
    ScopedEnv display("DISPLAY", nullptr);
    EXPECT_EQ(GetShellUserLocalAppData(), "");
    EXPECT_EQ(Make().GetCustomInstallPath(), "");
  }
  ScopedEnv display("DISPLAY", ":99");
  std::string expected = LocalAppDataFolder();
  // The resolved folder must lie inside the sandbox root.
  ASSERT_EQ(expected.rfind(box_.root(), 0), 0u) << expected;
  EXPECT_EQ(GetShellUserLocalAppData(), expected);
  EXPECT_EQ(Make().GetCustomInstallPath(), expected);

  if (geteuid() != 0)
    return;
  // Elevated: the folder of the user who asked for it.
  ScopedEnv user("SUDO_UID", "65534");
  // Checked only when uid 65534 exists with an absolute home. The expected path is that home
  // inside the sandbox followed by .local/share/.
  struct passwd* nobody = getpwuid(65534);
  if (nobody && nobody->pw_dir[0] == '/') {
    EXPECT_EQ(GetShellUserLocalAppData(), box_.Path(nobody->pw_dir) + "/.local/share/");
  }
}

// The uid and HOME of a running process.
std::string StatusLine(pid_t pid, const std::string& key) {
  // Finds a newline followed by key and ':', then returns that line without the newline, e.g.
  // "Uid:\t65534\t65534\t65534\t65534". Returns empty when the key is absent.
  std::string status = ReadFile("/proc/" + std::to_string(pid) + "/status");
  size_t at = status.find("\n" + key + ":");
  return at == std::string::npos ? "" : status.substr(at + 1, status.find('\n', at + 1) - at - 1);
}

std::string EnvironmentOf(pid_t pid, const std::string& name) {
  // A NUL is prepended so the first variable can also be found by searching for NUL, name and '='.
  std::string env = std::string(1, '\0') + ReadFile("/proc/" + std::to_string(pid) + "/environ");
  size_t at = env.find(std::string(1, '\0') + name + "=");
  if (at == std::string::npos)
    return "";
  // Skips the NUL, the name and '='. For HOME, at moves 6 past the match to the start of the
  // value.
  at += name.size() + 2;
  return env.substr(at, env.find('\0', at) - at);
}

TEST_F(RunningProcessesTest, AnElevatedInstallerStartsTheProductAsTheDesktopUser) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root";
  struct passwd* nobody = getpwuid(65534);
  if (!nobody)
    GTEST_SKIP() << "no user 65534";
  // The user must reach the program: the sandbox is private to root.
  fs::permissions(box_.root(), fs::perms(0755));
  ScopedEnv pkexec("PKEXEC_UID", nullptr);
  // SUDO_UID names user 65534 as the one who asked for elevation.
  ScopedEnv sudo("SUDO_UID", "65534");
  config_.StartupProduct = "5793";
  config_.PrivacyPost = "0";
  QelMgr& mgr = Make();
  PackageTask task = Package(5793, PT_PRODUCT, Root(1));
  task.isStartupProduct = true;
  task.args = "60";
  task.installFolder = folder_;
  task.exePath = folder_ + "sleep";
  mgr.packages().push_back(task);
  // StartupProduct launches task.exePath with task.args.
  ASSERT_TRUE(mgr.StartupProduct());

  RunningProcesses found;
  ASSERT_TRUE(GetRunningProcesses(folder_ + "sleep", &found));
  ASSERT_EQ(found.ids().size(), 1u);
  pid_t pid = found.ids()[0];
  // All four uid fields, and all four gid fields below, must be the user's, not root's.
  EXPECT_EQ(StatusLine(pid, "Uid"), "Uid:\t65534\t65534\t65534\t65534");
  std::string gid = std::to_string(nobody->pw_gid);
  EXPECT_EQ(StatusLine(pid, "Gid"), "Gid:\t" + gid + "\t" + gid + "\t" + gid + "\t" + gid);
  EXPECT_EQ(EnvironmentOf(pid, "HOME"), box_.Path(nobody->pw_dir));
  EXPECT_EQ(EnvironmentOf(pid, "USER"), nobody->pw_name);
  // Not a child of ours: nothing here waits for it.
  EXPECT_NE(StatusLine(pid, "PPid"), "PPid:\t" + std::to_string(getpid()));
  // Ended through the listing, because this process cannot reap it.
  TerminateAllRunningProcesses(found);
  EXPECT_TRUE(WaitFor([&] { return !ProcessExists(pid); }));
}

}  // namespace
