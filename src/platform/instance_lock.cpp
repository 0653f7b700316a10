#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_system.h"
#include "platform/file_trust.h"
#include "platform/known_folders.h"
#include "platform/sysroot.h"

namespace {

// A file name for any product name: no "/", never "." or "..".
std::string FileNameFor(std::string_view name) {
  std::string file;
  for (char c : name)
    file.push_back(c == '/' || c == '\0' ? '_' : c);
  if (file.empty() || file[0] == '.')
    file.insert(0, "_");
  return file + ".lock";
}

// <sysroot>/run/qel/ when only we (root, once elevated) can write it and
// nobody else can swap it for another through /run; else our private
// temporary folder.
std::string LockFolder() {
  std::string run = UnderSysroot("/run/");
  std::string folder = run + "qel/";
  if (CreateFolderChain(folder, 0755) && IsWriteProtectedFolder(run) && IsPrivateFolder(folder))
    return folder;
  return GetPrivateTempFolder();
}

// The lock file, ours and readable by nobody else: whoever can open a file
// can flock it. A file of someone else's in our folder is replaced.
int OpenLockFile(const std::string& path) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno != ELOOP)
      return -1;
    if (fd >= 0 && IsOwnFile(fd) && fchmod(fd, 0600) == 0)
      return fd;
    if (fd >= 0)
      close(fd);
    if (unlink(path.c_str()) != 0)
      break;
  }
  errno = EPERM;
  return -1;
}

}  // namespace

InstanceLock::~InstanceLock() {
  Release();
}

std::string InstanceLock::PathFor(std::string_view name) {
  std::string folder = LockFolder();
  return folder.empty() ? std::string() : folder + FileNameFor(name);
}

InstanceLock::Result InstanceLock::Acquire(std::string_view name, int* error) {
  Release();
  *error = 0;
  std::string path = PathFor(name);
  if (path.empty()) {
    *error = ENOENT;
    return kFailed;
  }
  int fd = OpenLockFile(path);
  if (fd < 0) {
    *error = errno;
    return kFailed;
  }
  int rc;
  do {
    rc = flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    *error = errno;
    close(fd);
    return *error == EWOULDBLOCK ? kHeldElsewhere : kFailed;
  }
  fd_ = fd;
  return kAcquired;
}

void InstanceLock::Release() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
}
