#include "foundation/file_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// strerror_r is the XSI one or the GNU one, depending on the C library.
[[maybe_unused]] const char* PickMessage(int rc, const char* buffer) {
  return rc == 0 ? buffer : "Unknown error";
}
[[maybe_unused]] const char* PickMessage(const char* message, const char*) {
  return message;
}

// 0 or errno.
int WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n > 0) {
      data.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return n < 0 ? errno : EIO;
    }
  }
  return 0;
}

// Closes `fd`; a full disk may only show here on some file systems.
int CloseChecked(int fd, int error) {
  // After EINTR the descriptor is gone on Linux; nothing to retry.
  if (close(fd) != 0 && !error && errno != EINTR)
    return errno;
  return error;
}

}  // namespace

namespace {

// Reads the open `fd` to its end, at most `limit` bytes, and closes it.
int ReadOpened(int fd, std::string* data, size_t limit) {
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    data->reserve(std::min(static_cast<size_t>(st.st_size), limit));
  int error = 0;
  char buffer[65536];
  while (data->size() < limit) {
    ssize_t n = read(fd, buffer, std::min(sizeof buffer, limit - data->size()));
    if (n > 0) {
      data->append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      error = errno;
      break;
    }
  }
  close(fd);
  return error;
}

}  // namespace

int ReadWholeFile(const std::string& path, std::string* data, size_t limit) {
  data->clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return errno;
  return ReadOpened(fd, data, limit);
}

int ReadPlainFile(const std::string& path, std::string* data, size_t limit) {
  data->clear();
  // Non-blocking, so that a planted FIFO cannot hold the caller.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0)
    return errno;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return EINVAL;
  }
  return ReadOpened(fd, data, limit);
}

bool OpensWithoutLink(const std::string& path) {
  // Non-blocking, so that a planted FIFO cannot hold the caller.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0)
    return false;
  close(fd);
  return true;
}

int AppendToFile(const std::string& path, std::string_view data, unsigned mode) {
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                static_cast<mode_t>(mode));
  if (fd < 0)
    return errno;
  return CloseChecked(fd, WriteAll(fd, data));
}

int ReplaceFile(const std::string& path, std::string_view data, unsigned mode) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode))
      return ELOOP;
    if (S_ISDIR(st.st_mode))
      return EISDIR;
  }
  std::string temp = path + ".XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0)
    return errno;
  int error = WriteAll(fd, data);
  if (!error && fchmod(fd, static_cast<mode_t>(mode)) != 0)
    error = errno;
  if (!error && fsync(fd) != 0)
    error = errno;
  error = CloseChecked(fd, error);
  if (!error && rename(temp.c_str(), path.c_str()) != 0)
    error = errno;
  if (error)
    unlink(temp.c_str());
  return error;
}

std::string ErrnoText(int error) {
  char buffer[256] = {};
  std::string text = PickMessage(strerror_r(error, buffer, sizeof buffer), buffer);
  return text.substr(0, text.find_first_of("\r\n"));
}
