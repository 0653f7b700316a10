/*
 * Blocks every signal of the thread around a fork. In the child, before exec, it puts each handler
 * back to default and clears the mask.
 */
#include "platform/child_start.h"

#include <pthread.h>

SignalsBlocked::SignalsBlocked() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old_);
}

SignalsBlocked::~SignalsBlocked() {
  pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

void ResetSignalsInChild() {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  // sigaction fails for signals that cannot be changed, such as SIGKILL, and those results are
  // ignored.
  for (int sig = 1; sig < NSIG; ++sig)
    sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}
