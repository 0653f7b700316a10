/*
 * Supplies the log with this platform's clock, thread ids, folder listing, unlink and rename. The
 * two file wrappers report 0 or the errno value. The table of hooks is built once, on the first
 * call, and shared after that.
 */
#include "platform/log_system.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/process.h"

namespace {

int Remove(const std::string& path) {
  return unlink(path.c_str()) == 0 ? 0 : errno;
}

int Rename(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

const LogSystem& RealLogSystem() {
  static const LogSystem system{.local_time = LocalTimeNow,
                                .thread_id = CurrentThreadId,
                                .list_files = ListPlainFiles,
                                .remove_file = Remove,
                                .rename_file = Rename};
  return system;
}
