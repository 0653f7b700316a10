// The Windows-style exception code that stands for a signal, as crash
// records and the exit codes of checked programs carry it.
#ifndef QEL_PLATFORM_SIGNAL_CODES_H_
#define QEL_PLATFORM_SIGNAL_CODES_H_

#include <cstdint>

// SIGSEGV 0xC0000005 (access violation), SIGBUS 0xC0000006 (in-page
// error), SIGILL 0xC000001D (illegal instruction), SIGFPE 0xC0000094
// (integer divide by zero), SIGABRT 0xC0000409 (fail fast); any other
// signal 0xC0000000 | its number. Async-signal-safe.
uint32_t ExceptionCodeOfSignal(int sig);

// The signal's name ("SIGSEGV"), "signal" for one not listed above.
// Async-signal-safe.
const char* FaultSignalName(int sig);

#endif  // QEL_PLATFORM_SIGNAL_CODES_H_
