// A table of file calls for the download file store that passes every call
// to the platform, counts the calls per kind and fails the ones a test
// names.
#ifndef QEL_TESTS_SUPPORT_FAULTY_FILES_H_
#define QEL_TESTS_SUPPORT_FAULTY_FILES_H_

#include <array>
#include <atomic>
#include <functional>
#include <string>

#include "engine/file_calls.h"

namespace ns_Drav {

enum FileCall {
  kOpenCall,
  kCloseCall,
  kAllocateCall,
  kTruncateCall,
  kWriteCall,
  kSyncCall,
  kRenameCall,
  kRemoveCall,
  kFileCallKinds
};
inline constexpr const char* kFileCallNames[] = {"open",  "close", "allocate", "truncate",
                                                 "write", "sync",  "rename",   "remove"};

// The platform's calls, counted per kind; the n-th call of one kind fails.
class FaultyFiles : public IFileCalls {
 public:
  // Fails the `n`-th call (from 1) of `kind` with `error`, and with
  // `sticky` every later one too.
  void FailNth(FileCall kind, int n, int error, bool sticky = false) {
    kind_ = kind;
    nth_ = n;
    error_ = error;
    sticky_ = sticky;
  }
  int Count(FileCall kind) const { return counts_[kind].load(); }
  // Runs after each data write (one below `dataEnd`) that worked.
  void AfterDataWrite(int64_t dataEnd, std::function<void()> hook) {
    data_end_ = dataEnd;
    after_write_ = std::move(hook);
  }

  int Open(const std::string& path, FileOpen how, int* error) override {
    if (Fails(kOpenCall)) {
      *error = error_;
      return -1;
    }
    return PlatformFileCalls().Open(path, how, error);
  }
  int Close(int fd) override {
    int result = PlatformFileCalls().Close(fd);  // the descriptor goes either way
    return Fails(kCloseCall) ? error_ : result;
  }
  int Allocate(int fd, int64_t size) override {
    return Fails(kAllocateCall) ? error_ : PlatformFileCalls().Allocate(fd, size);
  }
  int Truncate(int fd, int64_t size) override {
    return Fails(kTruncateCall) ? error_ : PlatformFileCalls().Truncate(fd, size);
  }
  int Write(int fd, int64_t offset, const void* data, size_t length) override {
    if (Fails(kWriteCall))
      return error_;
    int result = PlatformFileCalls().Write(fd, offset, data, length);
    if (result == kErrorSuccess && offset < data_end_ && after_write_)
      after_write_();
    return result;
  }
  int Sync(int fd) override { return Fails(kSyncCall) ? error_ : PlatformFileCalls().Sync(fd); }
  int Rename(const std::string& from, const std::string& to) override {
    return Fails(kRenameCall) ? error_ : PlatformFileCalls().Rename(from, to);
  }
  int Remove(const std::string& path) override {
    return Fails(kRemoveCall) ? error_ : PlatformFileCalls().Remove(path);
  }

 private:
  bool Fails(FileCall kind) {
    int n = counts_[kind].fetch_add(1) + 1;
    return kind == kind_ && (n == nth_ || (sticky_ && n > nth_));
  }

  std::array<std::atomic<int>, kFileCallKinds> counts_{};
  FileCall kind_ = kOpenCall;
  int nth_ = 0;
  int error_ = 0;
  bool sticky_ = false;
  int64_t data_end_ = 0;
  std::function<void()> after_write_;
};

}  // namespace ns_Drav

#endif  // QEL_TESTS_SUPPORT_FAULTY_FILES_H_
