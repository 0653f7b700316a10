// Starting this program again as root through pkexec, for a desktop
// session, and waiting for that copy. pkexec clears the environment, so the
// variables the elevated copy needs travel as arguments of env(1) in the
// argument vector; no shell sees them.
#ifndef QEL_PLATFORM_ELEVATION_H_
#define QEL_PLATFORM_ELEVATION_H_

#include <string>
#include <vector>

// Set in the elevated copy's environment, so that it never asks again.
constexpr const char* kElevatedVariable = "QEL_ELEVATED";
// Always this file: a pkexec found on PATH could be anyone's.
constexpr const char* kPkexecPath = "/usr/bin/pkexec";

struct ElevationRequest {
  std::string pkexec = kPkexecPath;
  std::string executable;                // absolute; the program to run again
  std::vector<std::string> args;         // after the program itself
  std::vector<std::string> environment;  // the caller's, "NAME=value"
};

enum class ElevationStatus {
  kExited,       // exit_code holds the elevated copy's code
  kRefused,      // pkexec's 126 (prompt dismissed) or 127 (not authorised)
  kStartFailed,  // no pkexec, a path that is not absolute, or one env(1) would misread
};

struct ElevationResult {
  ElevationStatus status = ElevationStatus::kStartFailed;
  int exit_code = -1;
  int error = 0;  // errno of a failed start
};

// What of `environment` the elevated copy gets ("NAME=value"): the
// session's display, bus and runtime folder, the locale, QEL_SYSROOT, and
// the marker. Without XAUTHORITY, the caller's ~/.Xauthority when it exists:
// root's home holds no cookie for this display.
std::vector<std::string> ElevationVariables(const std::vector<std::string>& environment);

// pkexec's argument vector: pkexec, env, the variables, the executable and
// its arguments, each as it is.
std::vector<std::string> ElevationCommand(const ElevationRequest& request);

// Runs the command and waits for it. A copy that a signal ends gives 128 +
// the signal.
ElevationResult RelaunchElevated(const ElevationRequest& request);

#endif  // QEL_PLATFORM_ELEVATION_H_
