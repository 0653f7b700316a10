// Pieces shared by the code that forks and execs a program itself.
#ifndef QEL_PLATFORM_CHILD_START_H_
#define QEL_PLATFORM_CHILD_START_H_

#include <signal.h>

// Blocks every signal of the calling thread for its lifetime, so that no
// handler of ours runs in a child between fork and exec.
class SignalsBlocked {
 public:
  SignalsBlocked();
  ~SignalsBlocked();
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t old_;
};

// In a child before its exec (async-signal-safe): default handling for
// every signal and an empty mask.
void ResetSignalsInChild();

#endif  // QEL_PLATFORM_CHILD_START_H_
