/*
 * Catches fault signals for the whole process and ends it by the same signal. InstallFaultHandler
 * stores the callback atomically and installs OnFaultSignal on the alternate stack, with every
 * fault signal masked while it runs. The handler fills a FaultInfo, calls the callback once, then
 * lets EndProcessBySignal restore the default action without a core and re-raise. FaultStack gives
 * a thread its own alternate stack and restores the previous one when it ends. ArmCrashDeadline
 * ends the process later by a kernel timer sending SIGKILL, or by alarm if that fails.
 */
#include "platform/fault_handler.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>

#include "platform/signal_codes.h"

namespace {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

std::atomic<FaultCallback> g_callback{nullptr};
// exchange lets only the first fault reach the callback. Later ones end the process at once.
std::atomic<bool> g_faulted{false};

uint64_t InstructionAddress(const void* context) {
  const auto* uc = static_cast<const ucontext_t*>(context);
  if (!uc)
    return 0;
#if defined(__x86_64__)
  return static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
  // Cast to 32 bits so a signed register value is not sign-extended.
  return static_cast<uint32_t>(uc->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
  return uc->uc_mcontext.pc;
#else
  // Unknown architectures give 0, so non-memory faults fall back to si_addr.
  return 0;
#endif
}

void OnFaultSignal(int sig, siginfo_t* info, void* context) {
  if (g_faulted.exchange(true))
    EndProcessBySignal(sig);
  FaultInfo fault;
  fault.signal = sig;
  fault.signal_code = info ? info->si_code : 0;
  fault.code = ExceptionCodeOfSignal(sig);
  uint64_t touched = info ? reinterpret_cast<uint64_t>(info->si_addr) : 0;
  if (sig == SIGSEGV || sig == SIGBUS)
    fault.data_address = touched;
  fault.address = InstructionAddress(context);
  if (fault.address == 0 && sig != SIGSEGV && sig != SIGBUS)
    fault.address = touched;  // SIGILL and SIGFPE report the instruction there
  fault.context = context;
  if (FaultCallback callback = g_callback.load())
    callback(fault);
  EndProcessBySignal(sig);
}

}  // namespace

bool InstallFaultHandler(FaultCallback callback) {
  g_callback.store(callback);
  // Created on the first call and never deleted, so the installing thread keeps its alternate
  // stack for good. Later calls only replace the callback.
  static FaultStack* main_stack = new FaultStack();
  (void)main_stack;
  struct sigaction action = {};
  action.sa_sigaction = OnFaultSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int sig : kFaultSignals)
    sigaddset(&action.sa_mask, sig);
  bool ok = true;
  for (int sig : kFaultSignals)
    ok = sigaction(sig, &action, nullptr) == 0 && ok;
  return ok;
}

FaultStack::FaultStack() {
  void* memory = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // On failure memory_ stays null and installed() is false.
  if (memory == MAP_FAILED)
    return;
  stack_t stack = {};
  stack.ss_sp = memory;
  stack.ss_size = kSize;
  // old_ keeps the previous stack for the destructor.
  if (sigaltstack(&stack, &old_) != 0) {
    munmap(memory, kSize);
    return;
  }
  memory_ = memory;
}

FaultStack::~FaultStack() {
  if (!memory_)
    return;
  if (!(old_.ss_flags & SS_DISABLE) && old_.ss_sp) {
    stack_t previous = old_;
    // ss_flags is cleared because sigaltstack accepts only 0 or SS_DISABLE there.
    previous.ss_flags = 0;
    sigaltstack(&previous, nullptr);
  } else {
    stack_t off = {};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
  }
  munmap(memory_, kSize);
}

void ArmCrashDeadline(int ms) {
  if (ms < 1)
    ms = 1;
  // The kernel's timer, not the C library's, which may allocate.
  struct sigevent event = {};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = SIGKILL;
  int timer = -1;
  // The timer is never deleted. Example: ms 2500 gives 2 s and 500000000 ns.
  if (syscall(SYS_timer_create, CLOCK_MONOTONIC, &event, &timer) == 0) {
    struct itimerspec when = {};
    when.it_value.tv_sec = ms / 1000;
    when.it_value.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    if (syscall(SYS_timer_settime, timer, 0, &when, nullptr) == 0)
      return;
  }
  // The fallback has whole-second resolution and rounds up, so 2500 ms gives 3 s. SIGALRM is reset
  // to its default and unblocked, so it terminates the process.
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigaction(SIGALRM, &fallback, nullptr);
  sigset_t alarm_only;
  sigemptyset(&alarm_only);
  sigaddset(&alarm_only, SIGALRM);
  pthread_sigmask(SIG_UNBLOCK, &alarm_only, nullptr);
  alarm(static_cast<unsigned>((ms + 999) / 1000));
}

void EndProcessBySignal(int sig) {
  // A zero core limit and a non-dumpable process mean no core is written.
  struct rlimit no_core = {0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigaction(sig, &action, nullptr);
  raise(sig);
  // Inside the handler the signal is masked, so raise only leaves it pending. Unblocking then
  // delivers it.
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  _exit(128 + sig);
}
