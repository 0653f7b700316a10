#include "platform/checked_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "foundation/digest.h"
#include "platform/child_start.h"
#include "platform/clock.h"
#include "platform/descriptor.h"
#include "platform/file_io.h"
#include "platform/process.h"
#include "platform/signal_codes.h"

extern char** environ;

namespace {

CheckedRunResult Failure(CheckedRunStatus status, int error) {
  CheckedRunResult result;
  result.status = status;
  result.system_error = error;
  return result;
}

// Size and digest, both read from the descriptor that will run. False with
// `failure` filled when the file is not the expected one.
bool CheckFile(int fd, const CheckedRunRequest& request, CheckedRunResult* failure) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    *failure = Failure(CheckedRunStatus::kOpenFailed, errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *failure = Failure(CheckedRunStatus::kOpenFailed, EINVAL);
    return false;
  }
  if (request.expected_size >= 0 && st.st_size != request.expected_size) {
    *failure = Failure(CheckedRunStatus::kCheckFailed, EINVAL);
    return false;
  }
  if (!request.md5.empty()) {
    std::string digest = Md5OfDescriptor(fd);
    if (digest.empty() || !Md5ListContains(request.md5, digest)) {
      *failure = Failure(CheckedRunStatus::kCheckFailed, digest.empty() ? EIO : EINVAL);
      return false;
    }
  }
  if (request.make_executable && !(st.st_mode & S_IXUSR) && st.st_uid == geteuid() &&
      fchmod(fd, (st.st_mode & 0777) | S_IXUSR) != 0) {
    *failure = Failure(CheckedRunStatus::kStartFailed, errno);
    return false;
  }
  return true;
}

// Standard output and error on /dev/null; 0 or the errno value. Between
// fork and exec.
int DiscardOutput() {
  int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0)
    return errno;
  close(null);
  return 0;
}

// In the child between fork and exec: async-signal-safe calls only. The
// program starts with default signal handling and an empty mask, and gets
// the descriptor without close-on-exec so that an interpreter can read it.
[[noreturn]] void ExecChild(int fd, char* const* argv, int report_fd, bool discard_output) {
  ResetSignalsInChild();
  int error = discard_output ? DiscardOutput() : 0;
  if (error == 0 && fcntl(fd, F_SETFD, 0) != 0)
    error = errno;
  if (error == 0) {
    fexecve(fd, argv, environ);
    error = errno;
  }
  ssize_t ignored = write(report_fd, &error, sizeof(error));
  (void)ignored;
  _exit(127);
}

// Starts the descriptor's program. 0 or the errno value of the failing step,
// in this process or in the child before its exec.
int StartChild(int fd, const CheckedRunRequest& request, pid_t* pid) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(request.path.c_str()));
  for (const std::string& arg : request.args)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  // The write end closes on a successful exec: end of file means started.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0)
    return errno;
  Descriptor read_end(report[0]);
  Descriptor write_end(report[1]);
  int fork_error = 0;
  {
    SignalsBlocked blocked;
    *pid = fork();
    fork_error = errno;
    if (*pid == 0)
      ExecChild(fd, argv.data(), write_end.get(), request.discard_output);
  }
  if (*pid < 0)
    return fork_error;
  write_end.Reset();

  int child_error = 0;
  ssize_t n;
  do {
    n = read(read_end.get(), &child_error, sizeof(child_error));
  } while (n < 0 && errno == EINTR);
  if (n == 0)
    return 0;
  int status = 0;
  WaitProcessStatus(*pid, -1, &status);
  return n == static_cast<ssize_t>(sizeof(child_error)) && child_error != 0 ? child_error : EIO;
}

int ExitCodeOf(int status) {
  if (WIFEXITED(status))
    return static_cast<int8_t>(WEXITSTATUS(status));
  return static_cast<int>(ExceptionCodeOfSignal(WTERMSIG(status)));
}

// A program past its time limit: killed at once and reaped.
CheckedRunResult KillTimedOut(pid_t pid) {
  kill(pid, SIGKILL);
  int status = 0;
  WaitProcessStatus(pid, -1, &status);
  CheckedRunResult result = Failure(CheckedRunStatus::kTimedOut, 0);
  result.exit_code = -1;
  return result;
}

}  // namespace

CheckedRunResult RunCheckedProgram(const CheckedRunRequest& request) {
  Descriptor fd(open(request.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0)
    return Failure(CheckedRunStatus::kOpenFailed, errno);
  CheckedRunResult failure;
  if (!CheckFile(fd.get(), request, &failure))
    return failure;

  pid_t pid = 0;
  int error = StartChild(fd.get(), request, &pid);
  if (error != 0)
    return Failure(CheckedRunStatus::kStartFailed, error);

  int slice = request.wait_slice_ms > 0 ? request.wait_slice_ms : 1;
  uint64_t deadline = GetTickCountMs() + static_cast<uint64_t>(std::max(request.timeout_ms, 0));
  for (;;) {
    if (request.stop && request.stop->load()) {
      ReapInBackground(pid);
      return Failure(CheckedRunStatus::kStopped, 0);
    }
    int wait_ms = slice;
    if (request.timeout_ms >= 0) {
      uint64_t now = GetTickCountMs();
      if (now >= deadline)
        return KillTimedOut(pid);
      wait_ms = static_cast<int>(std::min<uint64_t>(deadline - now, static_cast<uint64_t>(slice)));
    }
    int status = 0;
    WaitResult waited = WaitProcessStatus(pid, wait_ms, &status);
    if (waited == WaitResult::kTimeout)
      continue;
    if (waited == WaitResult::kFailed) {
      // Someone else reaped the child: its code is lost.
      return Failure(CheckedRunStatus::kStartFailed, errno);
    }
    CheckedRunResult result;
    result.status = CheckedRunStatus::kExited;
    result.exit_code = ExitCodeOf(status);
    return result;
  }
}
