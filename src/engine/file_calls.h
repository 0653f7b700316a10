// The calls through which the download file store changes files, as one
// table (as a database reaches its files through a VFS): the store writes,
// syncs, cuts, renames and removes only through it, so a test can hand the
// downloader a table that fails any one of those calls.
#ifndef QEL_ENGINE_FILE_CALLS_H_
#define QEL_ENGINE_FILE_CALLS_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file_io.h"

namespace ns_Drav {

// Every call returns a system error (kErrorSuccess when it worked), as the
// functions of platform/file_io do.
class IFileCalls {
 public:
  virtual ~IFileCalls() = default;
  // A descriptor, or -1 with `*error` set.
  virtual int Open(const std::string& path, FileOpen how, int* error) = 0;
  virtual int Close(int fd) = 0;
  // Reserves `size` bytes for the file on the volume.
  virtual int Allocate(int fd, int64_t size) = 0;
  // Cuts (or extends) the file to `size` bytes.
  virtual int Truncate(int fd, int64_t size) = 0;
  virtual int Write(int fd, int64_t offset, const void* data, size_t length) = 0;
  virtual int Sync(int fd) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  virtual int Remove(const std::string& path) = 0;
};

// The table of platform/file_io's own functions.
IFileCalls& PlatformFileCalls();

}  // namespace ns_Drav

#endif  // QEL_ENGINE_FILE_CALLS_H_
