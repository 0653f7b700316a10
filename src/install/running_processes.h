// Copies of the product that run from the target location: found before
// installing and, with the user's consent, ended. Each process is held from
// the moment it is found, so that ending it can never reach another process
// that was given its pid in the meantime.
#ifndef QEL_INSTALL_RUNNING_PROCESSES_H_
#define QEL_INSTALL_RUNNING_PROCESSES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/process_handle.h"

struct RunningProcesses {
  std::string path;  // the text their executable paths contained
  std::vector<ProcessHandle> handles;

  std::vector<int32_t> ids() const;
};

// Every process but this one whose executable path contains `exe_path`
// (case-sensitive). True when at least one matches; an empty path matches
// nothing.
bool GetRunningProcesses(const std::string& exe_path, RunningProcesses* processes);

// Asks each process to end, once its executable still matches, and waits
// for them at most 5 seconds in all, killing those that are still there
// after 3 seconds.
void TerminateAllRunningProcesses(const RunningProcesses& processes);

// The Local AppData folder of the user of the graphical session ($XDG_DATA_HOME,
// else ~/.local/share/); empty when there is no such session.
std::string GetShellUserLocalAppData();

#endif  // QEL_INSTALL_RUNNING_PROCESSES_H_
