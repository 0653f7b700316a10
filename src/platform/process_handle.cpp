/*
 * Holds processes through pidfds, so that checks and signals reach the process that was opened
 * even after its pid is reused. Ended polls the pidfd without waiting, and a handle with no pidfd
 * counts as ended. WaitForEnd measures both of its deadlines from one start: it polls all handles
 * until the kill deadline, sends SIGKILL to those still running, then polls again until the
 * overall deadline.
 */
#include "platform/process_handle.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/clock.h"

namespace {

int64_t NowMs() {
  return static_cast<int64_t>(GetTickCountMs());
}

// Waits until each of `handles` has ended or `deadline_ms` passes.
void PollUntil(const std::vector<const ProcessHandle*>& handles, int64_t deadline_ms) {
  std::vector<pollfd> fds;
  for (const ProcessHandle* h : handles)
    fds.push_back({h->fd(), POLLIN, 0});
  // Each pass recomputes the time left and keeps only descriptors that reported nothing, so the
  // loop ends when all have ended or time runs out.
  while (!fds.empty()) {
    int64_t left = deadline_ms - NowMs();
    if (left <= 0)
      return;
    int rc = poll(fds.data(), fds.size(), static_cast<int>(left));
    if (rc < 0 && errno != EINTR)
      return;
    std::vector<pollfd> running;
    for (const pollfd& p : fds) {
      if (!(p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)))
        running.push_back({p.fd, POLLIN, 0});
    }
    fds.swap(running);
  }
}

}  // namespace

int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  errno = ENOSYS;
  return -1;
#endif
}

int ProcessHandle::Open(pid_t pid) {
  fd_.Reset();
  pid_ = pid;
  if (pid <= 0)
    return ESRCH;
  int fd = OpenPidFd(pid);
  if (fd < 0)
    return errno;
  fd_.Reset(fd);
  return 0;
}

bool ProcessHandle::Ended() const {
  if (!fd_.valid())
    return true;
  pollfd p{fd_.get(), POLLIN, 0};
  // A zero timeout only looks; a readable pidfd and a poll error both count as ended.
  return poll(&p, 1, 0) != 0;
}

bool ProcessHandle::ExePath(std::string* path, int* error) const {
  path->clear();
  char link[64];
  char target[4096];
  snprintf(link, sizeof(link), "/proc/%d/exe", static_cast<int>(pid_));
  ssize_t n = readlink(link, target, sizeof(target) - 1);
  // errno is saved now because the poll inside Ended may change it.
  int read_error = n > 0 ? 0 : errno;
  // Read first, judge after: a process that was still there after the read
  // is the one the path belongs to.
  if (Ended()) {
    *error = ESRCH;
    return false;
  }
  if (n <= 0) {
    *error = read_error ? read_error : EIO;
    return false;
  }
  path->assign(target, static_cast<size_t>(n));
  *error = 0;
  return true;
}

int ProcessHandle::Signal(int signal) const {
  if (!fd_.valid())
    return EBADF;
#ifdef SYS_pidfd_send_signal
  if (syscall(SYS_pidfd_send_signal, fd_.get(), signal, nullptr, 0) != 0)
    return errno;
  return 0;
#else
  (void)signal;
  return ENOSYS;
#endif
}

int ProcessHandle::RequestEnd() const {
  return Signal(SIGTERM);
}

int ProcessHandle::Kill() const {
  return Signal(SIGKILL);
}

bool WaitForEnd(const std::vector<const ProcessHandle*>& handles,
                int kill_after_ms,
                int timeout_ms) {
  int64_t start = NowMs();
  // With kill_after_ms 2000 and timeout_ms 5000, survivors are killed 2 s after start and the last
  // check comes 5 s after start.
  PollUntil(handles, start + kill_after_ms);
  bool all_ended = true;
  for (const ProcessHandle* h : handles) {
    if (!h->Ended()) {
      // The Kill result is not looked at; the second round of Ended checks decides.
      h->Kill();
      all_ended = false;
    }
  }
  if (all_ended)
    return true;
  PollUntil(handles, start + timeout_ms);
  for (const ProcessHandle* h : handles) {
    if (!h->Ended())
      return false;
  }
  return true;
}
