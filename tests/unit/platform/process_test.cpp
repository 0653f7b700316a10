/*
 * Runs real child programs through SpawnProcess and SpawnDetachedProcess, then watches them with
 * WaitProcess, TerminateProcess and ListProcesses. A spawn returns the pid and an errno-style
 * error through pointers. WaitProcess gives the exit code, with 128 plus the signal number for a
 * killed child. A child must be spawned before it is waited on. Once it has been reaped, a later
 * wait on it fails.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include "support/temp_dir.h"

namespace {

// With printf the format "%s|" is reused for each argument, so two arguments give "a b;$HOME|x|".
// The space, semicolon and dollar stay inside the first argument.
TEST(Process, RunsAnArgumentVectorWithoutShellAndReportsItsExitCode) {
  TempDir dir;
  pid_t pid = 0;
  int error = 0;
  std::string out = dir.path() + "out.txt";
  SpawnOptions options;
  options.stdout_path = out;
  options.working_folder = dir.path();
  // No shell: the ; and $ reach the program as they are.
  ASSERT_TRUE(SpawnProcess({"printf", "%s|", "a b;$HOME", "x"}, options, &pid, &error));
  // A timeout of -1 waits until the child ends.
  int code = -1;
  ASSERT_EQ(WaitProcess(pid, -1, &code), WaitResult::kExited);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadFile(out), "a b;$HOME|x|");

  // The same options are reused. The out file then holds only pwd's line, so the test expects each
  // spawn to start the file afresh and not append to it.
  ASSERT_TRUE(SpawnProcess({"/bin/sh", "-c", "pwd; exit 7"}, options, &pid, &error));
  ASSERT_EQ(WaitProcess(pid, -1, &code), WaitResult::kExited);
  EXPECT_EQ(code, 7);
  std::string cwd = ReadFile(out);
  // pwd prints the folder without a trailing slash but with a newline. The newline is dropped and
  // a slash added, to compare with dir.path(), which ends in one.
  EXPECT_EQ(cwd.substr(0, cwd.size() - 1) + "/", dir.path());
}

TEST(Process, MissingProgramIsAnError) {
  pid_t pid = 0;
  int error = 0;
  // The exec failure reaches the caller as ENOENT through error, not as a child that exits.
  EXPECT_FALSE(SpawnProcess({"/nonexistent/program"}, {}, &pid, &error));
  EXPECT_EQ(error, ENOENT);
  // An empty argument vector is refused.
  EXPECT_FALSE(SpawnProcess({}, {}, &pid, &error));
}

TEST(Process, WaitTimesOutAndTerminateEndsTheProcess) {
  pid_t pid = 0;
  int error = 0;
  ASSERT_TRUE(SpawnProcess({"sleep", "30"}, {}, &pid, &error));
  int code = 0;
  // A 50 ms wait on a 30 second sleep must report kTimeout and leave the child running and
  // unreaped.
  EXPECT_EQ(WaitProcess(pid, 50, &code), WaitResult::kTimeout);

  bool listed = false;
  for (const ProcessInfo& p : ListProcesses()) {
    if (p.pid == pid)
      listed = p.exe.find("sleep") != std::string::npos;
  }
  EXPECT_TRUE(listed);

  // The second argument is a grace time in milliseconds.
  EXPECT_TRUE(TerminateProcess(pid, 5000));
  ASSERT_EQ(WaitProcess(pid, -1, &code), WaitResult::kExited);
  // 15 is SIGTERM's number, so a child ended by it reports code 143.
  EXPECT_EQ(code, 128 + 15);
  // The pid was reaped by the wait before, so waiting again must fail and not time out.
  EXPECT_EQ(WaitProcess(pid, 10, &code), WaitResult::kFailed);
}

TEST(Process, TerminateKillsWhatIgnoresSigterm) {
  TempDir dir;
  std::string ready = dir.path() + "ready";
  pid_t pid = 0;
  int error = 0;
  // The shell says when it ignores SIGTERM: a signal before that would end
  // it at once and prove nothing.
  ASSERT_TRUE(SpawnProcess(
      {"/bin/sh", "-c", "trap '' TERM; : > \"$0\"; while :; do sleep 0.05; done", ready}, {}, &pid,
      &error));
  // Polls in 10 ms waits until the shell has made the ready file. Any result other than kTimeout
  // means the shell ended before it set up the trap.
  while (access(ready.c_str(), F_OK) != 0) {
    int code = 0;
    ASSERT_EQ(WaitProcess(pid, 10, &code), WaitResult::kTimeout) << "the shell ended, " << code;
  }
  // SIGTERM is ignored, so within the 200 ms grace the process survives. The test expects
  // TerminateProcess to go on to SIGKILL.
  EXPECT_TRUE(TerminateProcess(pid, 200));
  int code = 0;
  ASSERT_EQ(WaitProcess(pid, -1, &code), WaitResult::kExited);
  // 9 is SIGKILL's number, giving code 137.
  EXPECT_EQ(code, 128 + 9);
}

TEST(Process, ADetachedChildHasItsOwnSessionAndIsReaped) {
  TempDir dir;
  std::string out = dir.path() + "stat";
  SpawnOptions options;
  options.new_session = true;
  options.stdout_path = out;
  pid_t pid = 0;
  int error = 0;
  // The stat of the shell itself, read by its own builtin.
  ASSERT_TRUE(SpawnDetachedProcess({"/bin/sh", "-c", "read -r s < /proc/$$/stat; echo \"$s\""},
                                   options, &pid, &error));
  // Nobody waits for it, yet it does not stay a zombie.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // A zombie still answers kill(pid, 0). Only ESRCH shows that the child is gone and was reaped by
  // someone other than this test. The loop gives up after 60 seconds.
  while (!(kill(pid, 0) != 0 && errno == ESRCH) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_NE(kill(pid, 0), 0);
  // pid (comm) state ppid pgrp session ...
  std::string stat = ReadFile(out);
  // The command name in parentheses may itself hold spaces or parentheses, so parsing starts after
  // the last ')'.
  size_t paren = stat.rfind(')');
  ASSERT_NE(paren, std::string::npos) << stat;
  int ppid = 0, pgrp = 0, session = 0;
  char state = 0;
  // After the name come the state, ppid, pgrp and session fields, in that order.
  ASSERT_EQ(sscanf(stat.c_str() + paren + 1, " %c %d %d %d", &state, &ppid, &pgrp, &session), 4);
  // The session id equals the child's pid only if the child leads a session of its own. The test
  // process must not be in that session.
  EXPECT_EQ(session, pid);
  EXPECT_NE(getsid(0), pid);
}

TEST(Process, ListsItselfWithItsExecutable) {
  char self[4096];
  // readlink does not add a terminating NUL, so only the n bytes it returns are compared.
  ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  ASSERT_GT(n, 0);
  bool found = false;
  for (const ProcessInfo& p : ListProcesses())
    found = found || (p.pid == getpid() && p.exe == std::string(self, n));
  EXPECT_TRUE(found);
}

}  // namespace
