// The last steps of a package file: its move to the target name, and the
// report of other programs that hold it when a step fails.
#ifndef QEL_ENGINE_FILE_FINISH_H_
#define QEL_ENGINE_FILE_FINISH_H_

#include <cstdint>
#include <functional>
#include <string>

#include "engine/engine_timing.h"
#include "engine/file_calls.h"

namespace ns_Drav {

// Waits `ms` milliseconds between two tries of a file step; false when a
// cancel ended the wait early, which ends the tries too.
using RetryWait = std::function<bool(int64_t ms)>;

// Renames `tempPath` to `targetPath` (replacing any file there), up to 15
// tries, the n-th waiting n retry-seconds. False after the last failure, or
// when `wait` was cut short, with the last failure's system error in
// `*systemError`.
bool MoveToTarget(IFileCalls& files,
                  const std::string& tempPath,
                  const std::string& targetPath,
                  const EngineTiming& timing,
                  const RetryWait& wait,
                  int* systemError);

// Logs, at warning level, every other process that holds `path` open.
void ReportLockingProcesses(const std::string& path);

}  // namespace ns_Drav

#endif  // QEL_ENGINE_FILE_FINISH_H_
