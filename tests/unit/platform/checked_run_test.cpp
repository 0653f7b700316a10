/*
 * Tests RunCheckedProgram, which opens the file named in a CheckedRunRequest, checks its size and
 * MD5 digests, and starts it with the given arguments. It reports a CheckedRunResult with a
 * status, an exit code and a system error. The program run is a copy of the helper at
 * QEL_CHECKED_RUN_HELPER, placed in the test's own TempDir; its first argument picks what it does.
 * CheckedRunStopTest adds a FIFO that the helper blocks on until a writer closes it, which keeps
 * the program running for the stop and timeout tests.
 */
#include "platform/checked_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "foundation/digest.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A copy of the helper program in a folder of the test's own.
class CheckedRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name holds a space, so a path split or quoted wrongly would fail to start. owner_all
    // makes the copy runnable.
    program_ = dir_.path() + "setup program";
    fs::copy_file(QEL_CHECKED_RUN_HELPER, program_);
    fs::permissions(program_, fs::perms::owner_all);
  }

  CheckedRunRequest Request(std::vector<std::string> args) const {
    CheckedRunRequest request;
    request.path = program_;
    request.args = std::move(args);
    request.wait_slice_ms = 20;
    return request;
  }

  TempDir dir_;
  std::string program_;
};

// Waits for a state, not for a time: the deadline only ends a broken test.
template <typename Condition>
bool WaitFor(Condition condition) {
  // Polls every 5 ms for up to 60 s, so a condition that never holds fails the test instead of
  // hanging it.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Normal exits read as a signed byte: 128 gives -128 and 255 gives -1. A death by signal still
// reports kExited. SEGV, ILL, FPE and ABRT each get a fixed code; other signals get 0xC0000000
// joined with the signal number, e.g. SIGKILL 9 gives 0xC0000009. All of these read as negative
// ints.
TEST_F(CheckedRunTest, ExitStatusReadsAsSignedByteAndSignalsAsExceptionCodes) {
  struct Case {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{"exit", "0"}, 0},
      {{"exit", "7"}, 7},
      {{"exit", "127"}, 127},
      {{"exit", "128"}, -128},
      {{"exit", "255"}, -1},
      {{"signal", std::to_string(SIGSEGV)}, static_cast<int>(0xC0000005u)},
      {{"signal", std::to_string(SIGILL)}, static_cast<int>(0xC000001Du)},
      {{"signal", std::to_string(SIGFPE)}, static_cast<int>(0xC0000094u)},
      {{"signal", std::to_string(SIGABRT)}, static_cast<int>(0xC0000409u)},
      {{"signal", std::to_string(SIGKILL)}, static_cast<int>(0xC0000000u | SIGKILL)},
      {{"signal", std::to_string(SIGTERM)}, static_cast<int>(0xC0000000u | SIGTERM)},
  };
  for (const Case& c : cases) {
    CheckedRunResult result = RunCheckedProgram(Request(c.args));
    EXPECT_EQ(result.status, CheckedRunStatus::kExited) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(result.exit_code, c.code) << c.args[0] << " " << c.args[1];
    if (c.args[0] == "signal") {
      EXPECT_LT(result.exit_code, 0);
    }
  }
}

TEST_F(CheckedRunTest, ArgumentsArriveIntactWithThePathFirst) {
  std::string out = dir_.path() + "argv";
  // Empty, blank, quoted, backslashed and UTF-8 arguments must all arrive byte for byte.
  std::vector<std::string> args = {
      "args", out, "/DIR=/opt/Halvern Vantorix/", "", "say \"hi\" \\\"", "\xC3\xA9t\xC3\xA9", "  "};
  CheckedRunResult result = RunCheckedProgram(Request(args));
  ASSERT_EQ(result.status, CheckedRunStatus::kExited);
  ASSERT_EQ(result.exit_code, 0);

  // argv[0] is the program's path, and the helper writes only what follows its own two arguments,
  // so the expectation starts at args[2].
  std::string expected = program_ + '\0';
  for (size_t i = 2; i < args.size(); ++i)
    expected += args[i] + '\0';
  EXPECT_EQ(ReadFile(out), expected);
}

// The helper reports what its descriptors 1 and 2 point at. By default these are the same as this
// test process's; with discard_output both are /dev/null.
TEST_F(CheckedRunTest, OutputIsOursOrDiscarded) {
  std::string out = dir_.path() + "outputs";
  auto target = [](const char* fd) {
    char text[4096] = {};
    ssize_t n = readlink(fd, text, sizeof(text) - 1);
    return n > 0 ? std::string(text, static_cast<size_t>(n)) : std::string("?");
  };
  CheckedRunRequest request = Request({"outputs", out});
  ASSERT_EQ(RunCheckedProgram(request).exit_code, 0);
  EXPECT_EQ(ReadFile(out), target("/proc/self/fd/1") + "\n" + target("/proc/self/fd/2") + "\n");
  request.discard_output = true;
  ASSERT_EQ(RunCheckedProgram(request).exit_code, 0);
  EXPECT_EQ(ReadFile(out), "/dev/null\n/dev/null\n");
}

TEST_F(CheckedRunTest, ChecksSizeAndDigestBeforeRunning) {
  std::string out = dir_.path() + "ran";
  const int64_t size = static_cast<int64_t>(fs::file_size(program_));
  const std::string md5 = Md5Hex(ReadFile(program_), false);
  const std::string other = Md5Hex("other", false);
  std::string upper = md5;
  for (char& c : upper)
    c = static_cast<char>(toupper(static_cast<unsigned char>(c)));

  // An expected_size of -1 skips the size check, while 0 is checked like any other size. md5 is a
  // comma-separated list, any one of which may match, in either case. A 31-character prefix does
  // not match, and a good digest does not make up for a wrong size.
  struct Case {
    const char* name;
    int64_t size;
    std::string md5;
    CheckedRunStatus status;
  } cases[] = {
      {"unchecked", -1, "", CheckedRunStatus::kExited},
      {"size matches", size, "", CheckedRunStatus::kExited},
      {"size differs", size - 1, "", CheckedRunStatus::kCheckFailed},
      {"zero size expected", 0, "", CheckedRunStatus::kCheckFailed},
      {"digest matches", -1, md5, CheckedRunStatus::kExited},
      {"second digest, upper case", size, other + "," + upper, CheckedRunStatus::kExited},
      {"digest differs", -1, other, CheckedRunStatus::kCheckFailed},
      {"digest prefix", -1, md5.substr(0, 31), CheckedRunStatus::kCheckFailed},
      {"right digest, wrong size", size + 1, md5, CheckedRunStatus::kCheckFailed},
  };
  for (const Case& c : cases) {
    fs::remove(out);
    CheckedRunRequest request = Request({"args", out});
    request.expected_size = c.size;
    request.md5 = c.md5;
    CheckedRunResult result = RunCheckedProgram(request);
    EXPECT_EQ(result.status, c.status) << c.name;
    // A file that fails its check never runs.
    EXPECT_EQ(fs::exists(out), c.status == CheckedRunStatus::kExited) << c.name;
  }
}

TEST_F(CheckedRunTest, RefusesWhatIsNotARegularFileOfItsOwn) {
  std::string link = dir_.path() + "link";
  fs::create_symlink(program_, link);
  std::string folder = dir_.path() + "folder";
  fs::create_directory(folder);

  // The symlink is refused with ELOOP rather than followed, a missing file gives ENOENT, and a
  // folder gives EINVAL, all as kOpenFailed.
  struct Case {
    std::string path;
    int error;
  } cases[] = {
      {link, ELOOP},
      {dir_.path() + "missing", ENOENT},
      {folder, EINVAL},
  };
  for (const Case& c : cases) {
    CheckedRunRequest request = Request({"exit", "0"});
    request.path = c.path;
    CheckedRunResult result = RunCheckedProgram(request);
    EXPECT_EQ(result.status, CheckedRunStatus::kOpenFailed) << c.path;
    EXPECT_EQ(result.system_error, c.error) << c.path;
  }
}

TEST_F(CheckedRunTest, ProgramThatCannotStartReportsTheErrno) {
  // Without an execute bit, the start fails with EACCES.
  fs::permissions(program_, fs::perms::owner_read | fs::perms::owner_write);
  CheckedRunResult result = RunCheckedProgram(Request({"exit", "0"}));
  EXPECT_EQ(result.status, CheckedRunStatus::kStartFailed);
  EXPECT_EQ(result.system_error, EACCES);
  // A download of our own may be made runnable for its owner.
  CheckedRunRequest own = Request({"exit", "3"});
  // make_executable adds only the owner's execute bit, as the permission check below shows.
  own.make_executable = true;
  result = RunCheckedProgram(own);
  EXPECT_EQ(result.status, CheckedRunStatus::kExited);
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_EQ(fs::status(program_).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec);

  std::string garbage = dir_.path() + "garbage";
  // Sixty-four x's form no runnable format, so the start fails with ENOEXEC.
  WriteFile(garbage, std::string(64, 'x'));
  fs::permissions(garbage, fs::perms::owner_all);
  CheckedRunRequest request = Request({});
  request.path = garbage;
  result = RunCheckedProgram(request);
  EXPECT_EQ(result.status, CheckedRunStatus::kStartFailed);
  EXPECT_EQ(result.system_error, ENOEXEC);
}

// A shebang script passes its digest check and runs with its argument, so its exit code is 42.
TEST_F(CheckedRunTest, ScriptReadsItsCheckedDescriptor) {
  std::string script = dir_.path() + "setup.sh";
  WriteFile(script, "#!/bin/sh\nexit \"$1\"\n");
  fs::permissions(script, fs::perms::owner_all);
  CheckedRunRequest request = Request({"42"});
  request.path = script;
  request.md5 = Md5Hex(ReadFile(script), false);
  CheckedRunResult result = RunCheckedProgram(request);
  EXPECT_EQ(result.status, CheckedRunStatus::kExited);
  EXPECT_EQ(result.exit_code, 42);
}

// The program waits until a writer of the pipe closes it, then writes its
// process id to "done".
class CheckedRunStopTest : public CheckedRunTest {
 protected:
  void SetUp() override {
    CheckedRunTest::SetUp();
    // Each stop test gets a fresh FIFO that only its owner can read and write.
    ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
  }

  CheckedRunRequest WaitRequest() {
    CheckedRunRequest request = Request({"wait", fifo_, done_});
    request.stop = &stop_;
    return request;
  }

  const std::string fifo_ = dir_.path() + "fifo";
  const std::string done_ = dir_.path() + "done";
  std::atomic<bool> stop_{false};
};

TEST_F(CheckedRunStopTest, StopAlreadySetLeavesTheProgramRunning) {
  // With stop set before the call, RunCheckedProgram returns kStopped without waiting for the
  // program and without ending it.
  stop_ = true;
  CheckedRunResult result = RunCheckedProgram(WaitRequest());
  EXPECT_EQ(result.status, CheckedRunStatus::kStopped);

  // Opening the pipe for writing blocks until the program opens it for
  // reading: it still runs. Closing it lets the program finish.
  int writer = open(fifo_.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "go", 2), 2);
  close(writer);
  ASSERT_TRUE(WaitFor([&] { return fs::exists(done_); }));

  // Nobody waits for it any more, yet it does not stay a zombie.
  pid_t pid = static_cast<pid_t>(std::stol(ReadFile(done_)));
  // kill with signal 0 failing with ESRCH shows the pid is gone entirely, so the ended program was
  // reaped after the call had returned.
  EXPECT_TRUE(WaitFor([&] { return kill(pid, 0) != 0 && errno == ESRCH; }));
}

TEST_F(CheckedRunStopTest, StopDuringTheWait) {
  CheckedRunResult result;
  std::thread runner([&] { result = RunCheckedProgram(WaitRequest()); });
  // open blocks until the helper opens the FIFO for reading, so stop_ is set only once the program
  // runs.
  int writer = open(fifo_.c_str(), O_WRONLY);  // returns once the program runs
  stop_ = true;
  runner.join();
  ASSERT_GE(writer, 0);
  EXPECT_EQ(result.status, CheckedRunStatus::kStopped);
  // The stopped wait leaves the program running: it writes done only after the writer closes.
  EXPECT_FALSE(fs::exists(done_));
  close(writer);
  EXPECT_TRUE(WaitFor([&] { return fs::exists(done_); }));
}

}  // namespace

namespace {

TEST_F(CheckedRunStopTest, AProgramPastItsTimeLimitIsKilled) {
  CheckedRunRequest request = WaitRequest();
  // The helper never gets a writer, so it would wait forever. After 100 ms it is killed, and the
  // result is kTimedOut with exit code -1.
  request.timeout_ms = 100;
  CheckedRunResult result = RunCheckedProgram(request);
  EXPECT_EQ(result.status, CheckedRunStatus::kTimedOut);
  EXPECT_EQ(result.exit_code, -1);
  // Nobody reads the pipe any more: the program is gone, not left running.
  int writer = open(fifo_.c_str(), O_WRONLY | O_NONBLOCK);
  // With O_NONBLOCK, opening for writing fails with ENXIO when no process holds the FIFO open for
  // reading.
  EXPECT_LT(writer, 0);
  EXPECT_EQ(errno, ENXIO);
  if (writer >= 0)
    close(writer);
  EXPECT_FALSE(fs::exists(done_));

  // A program that ends in time gives its code.
  request = Request({"exit", "3"});
  request.timeout_ms = 60000;
  result = RunCheckedProgram(request);
  EXPECT_EQ(result.status, CheckedRunStatus::kExited);
  EXPECT_EQ(result.exit_code, 3);
}

}  // namespace
