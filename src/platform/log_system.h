// The operating system's side of the log: what simpleLog is handed when it
// is created.
#ifndef QEL_PLATFORM_LOG_SYSTEM_H_
#define QEL_PLATFORM_LOG_SYSTEM_H_

#include "foundation/log.h"

// Local time, kernel thread ids, the folder's regular files with their
// times in nanoseconds, unlink and rename.
const LogSystem& RealLogSystem();

#endif  // QEL_PLATFORM_LOG_SYSTEM_H_
