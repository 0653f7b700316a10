#include "platform/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>

namespace {

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

// Libraries may start threads before main (the web engine does) whose
// masks let the signals in: a handler catches a signal on any thread and
// hands it to the waiter through this pipe. Signals are process-wide, and
// so is this.
int g_pipe[2] = {-1, -1};

void OnStopSignal(int signal) {
  int saved = errno;
  char code = static_cast<char>(signal);
  if (write(g_pipe[1], &code, 1) < 0) {
    // Full pipe: enough stop requests are waiting already.
  }
  errno = saved;
}

void InstallHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
      return;
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
  });
}

// A signal left pending on the blocking threads, taken at once; 0 for none.
int TakePending() {
  sigset_t set = StopSet();
  timespec now{0, 0};
  int signal = sigtimedwait(&set, nullptr, &now);
  return signal > 0 ? signal : 0;
}

// A signal the handler passed on, waiting up to `timeout_ms` (-1: no limit).
int TakeFromPipe(int timeout_ms) {
  if (g_pipe[0] < 0)
    return 0;
  pollfd wait{g_pipe[0], POLLIN, 0};
  int ready = poll(&wait, 1, timeout_ms);
  char code = 0;
  if (ready > 0 && read(g_pipe[0], &code, 1) == 1)
    return code;
  return 0;
}

}  // namespace

void BlockStopSignals() {
  InstallHandler();
  sigset_t set = StopSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int WaitForStopSignal() {
  for (;;) {
    if (int signal = WaitForStopSignalFor(1000))
      return signal;
  }
}

int WaitForStopSignalFor(int timeout_ms) {
  BlockStopSignals();
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (int signal = TakePending())
      return signal;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    until - std::chrono::steady_clock::now())
                    .count();
    // Short slices: a signal pending on the blocking threads shows up
    // only through sigtimedwait.
    int slice = static_cast<int>(std::max<long long>(0, std::min<long long>(left, 50)));
    if (int signal = TakeFromPipe(slice))
      return signal;
    if (left <= 0)
      return 0;
  }
}
