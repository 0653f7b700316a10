// Runs a downloaded program exactly as it was checked: the file is opened
// once without following links, its size and digest are checked on that
// descriptor, and that descriptor is what runs, so a file swapped after the
// check never runs.
#ifndef QEL_PLATFORM_CHECKED_RUN_H_
#define QEL_PLATFORM_CHECKED_RUN_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct CheckedRunRequest {
  std::string path;               // a regular file, not a link
  std::vector<std::string> args;  // after the program itself
  int64_t expected_size = -1;     // -1: not checked
  std::string md5;                // accepted hex digests, ","-separated; empty: not checked
  // A download of ours carries no execute bit: when the file belongs to
  // this user, its owner gets the right to run it (on the checked
  // descriptor, after the checks).
  bool make_executable = false;
  // Checked between waits; once true the wait ends and the child is left
  // to finish on its own.
  const std::atomic<bool>* stop = nullptr;
  int wait_slice_ms = 200;
  // A program still running after this long is killed; < 0: no limit.
  int timeout_ms = -1;
  // Its standard output and error go to /dev/null instead of ours.
  bool discard_output = false;
};

enum class CheckedRunStatus {
  kExited,       // exit_code holds the program's code
  kOpenFailed,   // missing, a link, not a regular file, unreadable
  kCheckFailed,  // size or digest differ
  kStartFailed,  // the program could not be started
  kStopped,      // the stop flag ended the wait
  kTimedOut,     // killed after timeout_ms
};

struct CheckedRunResult {
  CheckedRunStatus status = CheckedRunStatus::kStartFailed;
  int exit_code = -1;
  int system_error = 0;  // errno of the failing step
};

// Runs the checked file and waits for it. A program that exits normally
// gives its exit status read as a signed byte (255 is -1, as "exit(-1)"
// meant); one that a signal ends gives the Windows-style exception code of
// that signal (SIGSEGV 0xC0000005, ...), negative as an int.
CheckedRunResult RunCheckedProgram(const CheckedRunRequest& request);

#endif  // QEL_PLATFORM_CHECKED_RUN_H_
