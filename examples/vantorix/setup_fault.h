// Faults that tests switch on through the environment, per product prefix P
// (VANTORIX_SETUP, VELMORA_SETUP):
//   P_EXIT=<code>            exit with that code at once, installing nothing
//                            (-1 gives exit status 255, as exit(-1) does)
//   P_EXIT=installed:<code>  install fully, then exit with that code
//   P_EXIT=crash             install nothing and die of SIGSEGV
//   P_FAULT_ONCE=<file>      the fault applies only while <file> does not
//                            exist; the setup creates it when it applies
#ifndef QEL_EXAMPLES_VANTORIX_SETUP_FAULT_H_
#define QEL_EXAMPLES_VANTORIX_SETUP_FAULT_H_

#include <string>

struct SetupFault {
  enum Kind { kNone, kExit, kExitAfterInstall, kCrash, kInvalid } kind = kNone;
  int code = 0;
};

// Reads the fault from the value of P_EXIT (null: none). kInvalid for a
// value that is none of the forms above.
SetupFault ParseSetupFault(const char* value);

// The fault of this run: P_EXIT, unless P_FAULT_ONCE names a file that
// exists. `note` says what was decided, for the log.
SetupFault TakeSetupFault(const std::string& env_prefix, std::string* note);

#endif  // QEL_EXAMPLES_VANTORIX_SETUP_FAULT_H_
