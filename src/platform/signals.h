// The signals that ask the process to stop (SIGTERM, SIGINT).
#ifndef QEL_PLATFORM_SIGNALS_H_
#define QEL_PLATFORM_SIGNALS_H_

// From now on both signals are only taken by WaitForStopSignal: they are
// blocked in the calling thread (and the threads it starts afterwards),
// and a thread started earlier that lets them in hands them on instead of
// ending the process.
void BlockStopSignals();

// Waits until one of them arrives; returns its number.
int WaitForStopSignal();

// The same, for at most `timeout_ms`; 0 when none came in that time.
int WaitForStopSignalFor(int timeout_ms);

#endif  // QEL_PLATFORM_SIGNALS_H_
