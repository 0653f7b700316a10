#include "platform/log_system.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/process.h"

namespace {

std::vector<LogFile> ListLogFolder(const std::string& folder) {
  std::vector<LogFile> files;
  for (PlainFile& file : ListPlainFiles(folder))
    files.push_back({std::move(file.path), file.modified_ns});
  return files;
}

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
                                .list_files = ListLogFolder,
                                .remove_file = Remove,
                                .rename_file = Rename};
  return system;
}
