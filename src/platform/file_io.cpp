/*
 * Wraps POSIX descriptor calls (open, positioned read and write, allocation, truncation, sync,
 * rename, unlink, stat) and turns each failure into one of the SystemError numbers through
 * SystemErrorFromErrno. LastError reads errno, so it has to run straight after the failing call,
 * before anything else can change errno. The open, posix_fallocate, ftruncate, pwrite and pread
 * calls are retried when a signal interrupts them with EINTR. Md5OfDescriptor is built on
 * ReadFileAt and reads fixed-size blocks at increasing offsets until a read returns no bytes.
 */
#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "foundation/digest.h"

// Several errno values share one number, so the mapping cannot be reversed. Zero maps to success,
// which lets a caller pass a call's returned error code straight in, as AllocateFile does.
int SystemErrorFromErrno(int error) {
  switch (error) {
    case 0:
      return kErrorSuccess;
    case ENOENT:
      return kErrorFileNotFound;
    case ENOTDIR:
      return kErrorPathNotFound;
    case EMFILE:
    case ENFILE:
      return kErrorTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return kErrorAccessDenied;
    case EBUSY:
    case EAGAIN:
      return kErrorSharingViolation;
    case EINVAL:
      return kErrorInvalidParameter;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kErrorDiskFull;
    case EEXIST:
      return kErrorAlreadyExists;
    case ENAMETOOLONG:
      return kErrorFilenameTooLong;
    case EIO:
      return kErrorIoDevice;
    case ETXTBSY:
      // A running program's file: the nearest Windows case is a file that is
      // mapped into a process.
      return kErrorUserMappedFile;
    default:
      // Worked example: an errno of 95 becomes 0x2000005F. Because errno values are small and
      // positive, the OR keeps them intact in the low bits.
      return 0x20000000 | error;
  }
}

namespace {

int LastError() {
  return SystemErrorFromErrno(errno);
}

}  // namespace

int OpenFile(const std::string& path, FileOpen how, int* error) {
  // With O_NOFOLLOW, a symbolic link as the last component makes open fail with ELOOP. ELOOP has
  // no case above, so it comes back as 0x20000000 | ELOOP.
  int flags = O_CLOEXEC | O_NOFOLLOW;
  switch (how) {
    case FileOpen::kCreateAlways:
      flags |= O_WRONLY | O_CREAT | O_TRUNC;
      break;
    case FileOpen::kCreateNew:
      flags |= O_WRONLY | O_CREAT | O_EXCL;
      break;
    case FileOpen::kExistingReadWrite:
      flags |= O_RDWR;
      break;
    case FileOpen::kExistingRead:
      flags |= O_RDONLY;
      break;
  }
  int fd;
  do {
    // The mode is used only when O_CREAT creates the file, and the process umask reduces it
    // further.
    fd = open(path.c_str(), flags, 0644);
  } while (fd < 0 && errno == EINTR);
  *error = fd < 0 ? LastError() : kErrorSuccess;
  return fd;
}

int CloseFile(int fd) {
  // After EINTR the descriptor is gone on Linux; retrying could close another.
  if (close(fd) != 0 && errno != EINTR)
    return LastError();
  return kErrorSuccess;
}

int AllocateFile(int fd, int64_t size) {
  if (size < 0)
    return kErrorNegativeSeek;
  // posix_fallocate rejects a length of zero with EINVAL, so a zero size counts as success without
  // making the call.
  if (size == 0)
    return kErrorSuccess;
  int result;
  do {
    // posix_fallocate returns its error number rather than setting errno. That is why the result
    // goes straight to SystemErrorFromErrno, which maps 0 to success.
    result = posix_fallocate(fd, 0, size);
  } while (result == EINTR);
  return SystemErrorFromErrno(result);
}

int SetFileEnd(int fd, int64_t size) {
  if (size < 0)
    return kErrorNegativeSeek;
  int result;
  do {
    result = ftruncate(fd, size);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? kErrorSuccess : LastError();
}

int WriteFileAt(int fd, int64_t offset, const void* data, size_t length) {
  if (offset < 0)
    return kErrorNegativeSeek;
  const char* at = static_cast<const char*>(data);
  // pwrite may write fewer bytes than asked, so the pointer and the offset move forward together.
  // Example: for 10,000 bytes, a first write of 4,096 leads to a second call at offset + 4,096 for
  // the remaining 5,904.
  while (length > 0) {
    ssize_t n = pwrite(fd, at, length, offset);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return LastError();
    }
    // A write of zero bytes while bytes remain would otherwise loop forever, so it is reported as
    // a full disk.
    if (n == 0)
      return kErrorDiskFull;
    at += n;
    offset += n;
    length -= static_cast<size_t>(n);
  }
  return kErrorSuccess;
}

int ReadFileAt(int fd, int64_t offset, void* data, size_t length, size_t* done) {
  *done = 0;
  if (offset < 0)
    return kErrorNegativeSeek;
  char* at = static_cast<char*>(data);
  while (*done < length) {
    // Each retry asks for the bytes still missing, at the offset just past those already read.
    ssize_t n = pread(fd, at + *done, length - *done, offset + static_cast<int64_t>(*done));
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return LastError();
    }
    // End of file stops the loop with success and *done below length, so a caller learns of a
    // short file only through *done.
    if (n == 0)
      break;
    *done += static_cast<size_t>(n);
  }
  return kErrorSuccess;
}

std::string Md5OfDescriptor(int fd) {
  // The 1 MiB block lives on the heap rather than the stack.
  constexpr size_t kBlock = 1 << 20;
  std::unique_ptr<char[]> block(new char[kBlock]);
  Digest md5(Digest::kMd5);
  int64_t offset = 0;
  for (;;) {
    size_t done = 0;
    if (ReadFileAt(fd, offset, block.get(), kBlock, &done) != kErrorSuccess)
      return std::string();
    // A block shorter than kBlock does not end the loop; only a read of zero bytes does. Example:
    // a 2.5 MiB file reads 1 MiB, 1 MiB, 0.5 MiB, then 0.
    if (done == 0)
      break;
    md5.Update(block.get(), done);
    offset += static_cast<int64_t>(done);
  }
  return ToHex(md5.Final(), true);
}

int SyncFileData(int fd) {
  // fdatasync flushes the data and only the metadata needed to read it back, such as the size, and
  // skips times such as mtime.
  return fdatasync(fd) == 0 ? kErrorSuccess : LastError();
}

void StartFileWriteback(int fd, int64_t offset, int64_t length) {
  // Ranges with a negative offset or no length are skipped, and the result of sync_file_range is
  // not checked.
  if (offset >= 0 && length > 0)
    sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE);
}

int RenameFile(const std::string& from, const std::string& to) {
  // rename replaces an existing `to` in one step within one file system. Across file systems it
  // fails with EXDEV, which comes back as 0x20000000 | EXDEV.
  return rename(from.c_str(), to.c_str()) == 0 ? kErrorSuccess : LastError();
}

int DeleteFile(const std::string& path) {
  return unlink(path.c_str()) == 0 ? kErrorSuccess : LastError();
}

bool FileExists(const std::string& path) {
  // lstat does not follow a final link, so a dangling symbolic link still counts as existing.
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

int64_t GetFileSizeAt(const std::string& path) {
  struct stat info {};
  // stat follows links. A folder or any other non-regular file gives -1, the same as a missing
  // file.
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return -1;
  return info.st_size;
}

int64_t GetFileSize(int fd) {
  struct stat info {};
  // Unlike GetFileSizeAt, this works for any file type.
  return fstat(fd, &info) == 0 ? info.st_size : -1;
}
