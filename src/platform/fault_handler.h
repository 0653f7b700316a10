// Fault signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT): one handler for
// the whole process, run on an alternate signal stack where the faulting
// thread has one, else on the thread's own stack.
#ifndef QEL_PLATFORM_FAULT_HANDLER_H_
#define QEL_PLATFORM_FAULT_HANDLER_H_

#include <signal.h>

#include <cstddef>
#include <cstdint>

struct FaultInfo {
  int signal = 0;
  int signal_code = 0;            // si_code
  uint32_t code = 0;              // ExceptionCodeOfSignal
  uint64_t address = 0;           // the faulting instruction; si_addr where unknown
  uint64_t data_address = 0;      // si_addr: the memory touched, for SIGSEGV and SIGBUS
  const void* context = nullptr;  // the signal's ucontext_t
};

// Runs on the faulting thread, inside the signal handler. When it returns,
// the process ends.
using FaultCallback = void (*)(const FaultInfo& fault);

// Installs `callback` for every fault signal, and an alternate stack for
// the calling thread. The first fault calls it; any fault after that (on
// another thread, or a fault signal the callback raises) ends the process
// at once. A fault inside the callback on the faulting thread is blocked
// and so ends the process at once too. False when a handler could not be
// installed.
bool InstallFaultHandler(FaultCallback callback);

// An alternate signal stack for the calling thread for its lifetime, so
// that a fault from a stack overflow still reaches the handler. Threads
// have none unless they make one; without it the handler runs on the
// thread's own stack, and a stack overflow there ends the process without
// the handler.
class FaultStack {
 public:
  static constexpr size_t kSize = 128 * 1024;
  FaultStack();
  ~FaultStack();
  FaultStack(const FaultStack&) = delete;
  FaultStack& operator=(const FaultStack&) = delete;
  bool installed() const { return memory_ != nullptr; }

 private:
  void* memory_ = nullptr;
  stack_t old_ = {};
};

// Ends the process after `ms` milliseconds, whatever it is doing then
// (SIGKILL: nothing can block or catch it). Async-signal-safe.
void ArmCrashDeadline(int ms);

// Ends the process by `sig` at its default action, without a core dump, so
// that the exit status names the signal; _exit(128 + sig) if it survives.
// Async-signal-safe.
[[noreturn]] void EndProcessBySignal(int sig);

#endif  // QEL_PLATFORM_FAULT_HANDLER_H_
