// A deliberate fault in the installer's own code, for tests: it acts only
// when QEL_TEST_CRASH is set inside a sandbox (QEL_SYSROOT set), never on a
// real machine.
#ifndef QEL_APP_CRASH_TRIGGER_H_
#define QEL_APP_CRASH_TRIGGER_H_

#include <functional>

// Writes through a null pointer when asked to; returns otherwise.
void MaybeCrashForTest();

// The same, with the write inside `hold`, which runs the fault it is given
// while it holds a lock of its own (so that a crash report that wants that
// lock has to be cut short).
void MaybeCrashForTest(const std::function<void(const std::function<void()>& fault)>& hold);

#endif  // QEL_APP_CRASH_TRIGGER_H_
