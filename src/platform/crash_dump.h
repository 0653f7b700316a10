// The crash report written beside the executable: the signal, where it
// struck, the registers, a backtrace and the process's memory map, as text.
#ifndef QEL_PLATFORM_CRASH_DUMP_H_
#define QEL_PLATFORM_CRASH_DUMP_H_

#include "platform/crash_section.h"
#include "platform/fault_handler.h"

// Writes the report to `path`. Whatever is there is removed first and the
// file is created anew, never through a link; false when it cannot be
// (a read-only folder, say). Async-signal-safe: no allocation, no stdio.
bool WriteCrashDump(const char* path, const FaultInfo& fault, const CrashSection& where);

#endif  // QEL_PLATFORM_CRASH_DUMP_H_
