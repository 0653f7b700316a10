/*
 * Supplies the IFileCalls that passes each call straight to the platform file function of the same
 * purpose, with Truncate going to SetFileEnd; tests put their own IFileCalls in its place.
 */
#include "engine/file_calls.h"

namespace ns_Drav {

namespace {

class PlatformCalls : public IFileCalls {
 public:
  int Open(const std::string& path, FileOpen how, int* error) override {
    return OpenFile(path, how, error);
  }
  int Close(int fd) override { return CloseFile(fd); }
  int Allocate(int fd, int64_t size) override { return AllocateFile(fd, size); }
  int Truncate(int fd, int64_t size) override { return SetFileEnd(fd, size); }
  int Write(int fd, int64_t offset, const void* data, size_t length) override {
    return WriteFileAt(fd, offset, data, length);
  }
  int Sync(int fd) override { return SyncFileData(fd); }
  int Rename(const std::string& from, const std::string& to) override {
    return RenameFile(from, to);
  }
  int Remove(const std::string& path) override { return DeleteFile(path); }
};

}  // namespace

IFileCalls& PlatformFileCalls() {
  // A function-local static is built on first use, thread-safely since C++11, and lives until the
  // process ends, so every caller shares this one object.
  static PlatformCalls calls;
  return calls;
}

}  // namespace ns_Drav
