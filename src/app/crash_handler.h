// The process's crash handler: when a fault signal ends the installer, it
// records where it crashed, writes a crash report beside the executable,
// hands the crash record to the telemetry steps and ends the process.
#ifndef QEL_APP_CRASH_HANDLER_H_
#define QEL_APP_CRASH_HANDLER_H_

#include <functional>
#include <string>

#include "telemetry/crash_record.h"

struct CrashHandlerOptions {
  // Empty: the own executable's path + ".dmp".
  std::string dump_path;
  // From the fault on: however the report goes, the process is killed
  // once this has passed.
  int deadline_ms = 15000;
  // The telemetry steps, run best effort on the faulting thread after the
  // report is written. Whatever it waits on (a lock the faulting code
  // held, the network) is cut short by the deadline; a fault inside it
  // ends the process at once.
  std::function<void(const CrashRecord&)> report;
};

// Installs the handler for the rest of the process (SIGSEGV, SIGBUS,
// SIGILL, SIGFPE, SIGABRT), with an alternate signal stack for the calling
// thread. The process then ends by the signal that faulted, without a core
// dump; or by SIGKILL when the deadline passes first. False when a signal
// handler could not be installed.
bool InstallCrashHandler(CrashHandlerOptions options);

// What the crash record says of a fault located by FindCrashSection.
CrashRecord MakeCrashRecord(uint32_t code,
                            uint64_t address,
                            bool found,
                            const char* module,
                            const char* section,
                            uint32_t offset);

#endif  // QEL_APP_CRASH_HANDLER_H_
