// Child processes (started with an argument vector, never through a
// shell), the process list, termination and the caller's privileges.
#ifndef QEL_PLATFORM_PROCESS_H_
#define QEL_PLATFORM_PROCESS_H_

#include <sys/types.h>

#include <string>
#include <vector>

struct SpawnOptions {
  std::string working_folder;  // empty: the caller's
  std::string stdin_path;      // empty: inherited
  std::string stdout_path;     // empty: inherited
  std::string stderr_path;     // empty: inherited
  // A session of its own: no controlling terminal, so that a Ctrl-C meant
  // for the caller does not reach it.
  bool new_session = false;
};

// Starts argv[0] (searched on PATH when it holds no "/"). On failure
// `error` receives the errno value.
bool SpawnProcess(const std::vector<std::string>& argv,
                  const SpawnOptions& options,
                  pid_t* pid,
                  int* error);

enum class WaitResult { kExited, kTimeout, kFailed };

// Starts argv[0] as SpawnProcess does and leaves it to run on its own: it
// is reaped in the background when it ends.
bool SpawnDetachedProcess(const std::vector<std::string>& argv,
                          const SpawnOptions& options,
                          pid_t* pid,
                          int* error);

// Reaps a child that nobody waits for when it ends, from a thread of its
// own, so that it never stays a zombie.
void ReapInBackground(pid_t pid);

// Waits for a child; `timeout_ms` < 0 waits for ever. The exit code is the
// process's status, or 128 + the signal that ended it.
WaitResult WaitProcess(pid_t pid, int timeout_ms, int* exit_code);
// The same with the raw wait status (WIFEXITED, WTERMSIG ...).
WaitResult WaitProcessStatus(pid_t pid, int timeout_ms, int* status);

struct ProcessInfo {
  pid_t pid = 0;
  std::string exe;  // empty when it cannot be read
};

// Every process with its executable path.
std::vector<ProcessInfo> ListProcesses();

// SIGTERM, then SIGKILL when the process is still there after `grace_ms`.
// True when it is gone.
bool TerminateProcess(pid_t pid, int grace_ms);

// Administrator rights: effective user id 0.
bool IsElevated();

// This process, and whether process `pid` is alive (also one of another
// user, which we may not signal).
pid_t OwnProcessId();
bool ProcessExists(pid_t pid);

// The calling thread's kernel id, as other tools (top, /proc) show it.
long CurrentThreadId();

#endif  // QEL_PLATFORM_PROCESS_H_
