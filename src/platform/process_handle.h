// A process held through a pidfd from the moment it was found: while the
// handle is held, its pid cannot come to stand for another process unseen,
// and signals reach the process that was found or nobody.
#ifndef QEL_PLATFORM_PROCESS_HANDLE_H_
#define QEL_PLATFORM_PROCESS_HANDLE_H_

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/descriptor.h"

class ProcessHandle {
 public:
  ProcessHandle() = default;

  // 0, or the errno value (ESRCH: no such process).
  int Open(pid_t pid);
  bool valid() const { return fd_.valid(); }
  pid_t pid() const { return pid_; }
  int fd() const { return fd_.get(); }

  // The held process's executable path; false (ESRCH in `error`) once it
  // has ended, when the pid may already name another process.
  bool ExePath(std::string* path, int* error) const;
  bool Ended() const;
  // SIGTERM and SIGKILL through the pidfd: 0 or the errno value.
  int RequestEnd() const;
  int Kill() const;

 private:
  int Signal(int signal) const;

  Descriptor fd_;
  pid_t pid_ = 0;
};

// Waits until every held process has ended, at most `timeout_ms` in all;
// those still running after `kill_after_ms` are killed. True when all ended.
bool WaitForEnd(const std::vector<const ProcessHandle*>& handles,
                int kill_after_ms,
                int timeout_ms);

// A pidfd for `pid`, or -1 with errno set.
int OpenPidFd(pid_t pid);

#endif  // QEL_PLATFORM_PROCESS_HANDLE_H_
