/*
 * Finds processes whose executable path contains a given text and keeps a handle on each.
 * TerminateAllRunningProcesses later ends them through those same handles. StillMatches rereads
 * the path through a handle both when a process is found and again before it is ended, so a
 * process that exited or changed is left alone.
 */
#include "install/running_processes.h"

#include <cerrno>

#include "foundation/log.h"
#include "platform/known_folders.h"
#include "platform/process.h"

namespace {

constexpr int kKillAfterMs = 3000;
constexpr int kWaitMs = 5000;

// The path of the held process, when it is still running and still
// contains `text`.
bool StillMatches(const ProcessHandle& handle,
                  const std::string& text,
                  std::string* path,
                  int* error) {
  // ExePath fails once the process is gone, and its error is passed on.
  if (!handle.ExePath(path, error))
    return false;
  if (path->find(text) == std::string::npos) {
    *error = ESRCH;  // the process found is no longer the one asked for
    return false;
  }
  return true;
}

}  // namespace

// Same order as handles.
std::vector<int32_t> RunningProcesses::ids() const {
  std::vector<int32_t> list;
  for (const ProcessHandle& handle : handles)
    list.push_back(static_cast<int32_t>(handle.pid()));
  return list;
}

bool GetRunningProcesses(const std::string& exe_path, RunningProcesses* processes) {
  processes->path = exe_path;
  // Earlier handles are dropped so the result reflects this call only. The path is kept for the
  // recheck before ending.
  processes->handles.clear();
  LOG_INFO("[INFO] GetRunningProcesses, exePath=[%s]", exe_path.c_str());
  pid_t own = OwnProcessId();
  for (const ProcessInfo& info : ListProcesses()) {
    // The listed path is only a first filter; the held handle confirms it below.
    if (exe_path.empty() || info.pid == own || info.exe.find(exe_path) == std::string::npos)
      continue;
    ProcessHandle handle;
    std::string path;
    int error = 0;
    // Held first, then read again: the path then belongs to the held process.
    if (handle.Open(info.pid) != 0 || !StillMatches(handle, exe_path, &path, &error))
      continue;
    LOG_INFO("[INFO] GetRunningProcesses, found PID=[%d], path=[%s]", static_cast<int>(info.pid),
             path.c_str());
    // The handle is moved, so processes becomes its only owner.
    processes->handles.push_back(std::move(handle));
  }
  LOG_INFO("[INFO] GetRunningProcesses, found [%d] matching processes.",
           static_cast<int>(processes->handles.size()));
  return !processes->handles.empty();
}

void TerminateAllRunningProcesses(const RunningProcesses& processes) {
  std::vector<const ProcessHandle*> ending;
  for (const ProcessHandle& handle : processes.handles) {
    int pid = static_cast<int>(handle.pid());
    std::string path;
    int error = 0;
    // Rechecked because the process may have exited since it was found.
    if (!StillMatches(handle, processes.path, &path, &error)) {
      LOG_ERROR("[ERROR] TerminateAllRunningProcesses: failed to open PID=[%d], error=[%d].", pid,
                error);
      continue;
    }
    error = handle.RequestEnd();
    if (error != 0) {
      LOG_ERROR("[ERROR] TerminateAllRunningProcesses: failed to terminate PID=[%d], error=[%d].",
                pid, error);
      continue;
    }
    LOG_INFO("[INFO] TerminateAllRunningProcesses: terminated PID=[%d].", pid);
    // Pointers into processes.handles, which the const reference keeps unchanged during the wait.
    ending.push_back(&handle);
  }
  // No wait when no process was asked to end.
  if (!ending.empty())
    WaitForEnd(ending, kKillAfterMs, kWaitMs);
}

std::string GetShellUserLocalAppData() {
  return ShellUserLocalAppData();
}
