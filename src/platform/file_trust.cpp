/*
 * Walks a path from "/" through open descriptors. FolderChain keeps one descriptor per component,
 * so ".." returns to the folder actually opened before, not to a parent read from the text. Each
 * folder is judged by JudgeFolder through fstat on its own descriptor, so what is judged is what
 * was opened. A symbolic link is never opened: its target is split and put in front of the
 * components still waiting, and an absolute target restarts the walk at "/". IsClosedToOthers and
 * IsOwnFile are simpler one-step checks.
 */
#include "platform/file_trust.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <vector>

#include "platform/file_io.h"

namespace {

// The count covers every link followed in one walk, so the 41st link fails with ELOOP.
constexpr int kMostLinks = 40;  // as the kernel allows

bool IsOurs(const struct stat& info) {
  // Unlike IsClosedToOthers, this always accepts root as an owner.
  return info.st_uid == 0 || info.st_uid == geteuid();
}

bool OthersCanWrite(const struct stat& info) {
  return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// The components of `path` after `into`, "." and empty ones left out.
void Split(const std::string& path, std::deque<std::string>* into) {
  // Components are gathered in a local deque and then inserted at the front, so a link target's
  // components come before those still waiting. Example: with {c} waiting, a target of "x/y" gives
  // {x, y, c}. ".." is kept for the caller to handle.
  std::deque<std::string> parts;
  size_t at = 0;
  // `<=` makes the text after the last slash count as a component; the empty one in "a/b/" is then
  // dropped.
  while (at <= path.size()) {
    size_t slash = path.find('/', at);
    if (slash == std::string::npos)
      slash = path.size();
    std::string part = path.substr(at, slash - at);
    if (!part.empty() && part != ".")
      parts.push_back(part);
    at = slash + 1;
  }
  into->insert(into->begin(), parts.begin(), parts.end());
}

// The open folders from "/" to the one reached, closed on the way out.
class FolderChain {
 public:
  ~FolderChain() { Clear(); }
  void Clear() {
    for (int fd : fds_)
      close(fd);
    fds_.clear();
  }
  void Push(int fd) { fds_.push_back(fd); }
  void Pop() {
    // The root descriptor is never popped, so ".." at "/" stays at "/", as the kernel does.
    if (fds_.size() > 1) {
      close(fds_.back());
      fds_.pop_back();
    }
  }
  // This requires at least one descriptor. If opening "/" fails, trust is kFailed, so neither the
  // loop nor the final JudgeFolder runs.
  int top() const { return fds_.back(); }

 private:
  std::vector<int> fds_;
};

// Opens `name` in `parent` as a folder, making it when it is missing.
int OpenOrMakeFolder(int parent, const std::string& name) {
  // O_NOFOLLOW makes openat fail on a symbolic link, and the caller uses that failure as its cue
  // to look for a link.
  int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int fd = openat(parent, name.c_str(), flags);
  if (fd < 0 && errno == ENOENT) {
    // EEXIST is accepted because someone may have made the folder between openat and mkdirat; the
    // second openat then judges whatever is there.
    if (mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST)
      return -1;
    fd = openat(parent, name.c_str(), flags);
  }
  return fd;
}

// The folder's own rules; `last` for the folder that files are put in.
FolderTrust JudgeFolder(int fd, bool last) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode))
    return FolderTrust::kFailed;
  if (!IsOurs(info))
    return FolderTrust::kForeignFolder;
  // On the way, others may write to a folder only when it has the sticky bit; the last folder may
  // not allow it at all. Example: /tmp with mode 1777 passes in the middle of a path but fails as
  // the last folder.
  if (OthersCanWrite(info) && (last || (info.st_mode & S_ISVTX) == 0))
    return FolderTrust::kOthersCanWrite;
  return FolderTrust::kOwn;
}

}  // namespace

bool IsClosedToOthers(const struct stat& info, bool rootToo) {
  // Here root counts as an owner only when `rootToo` is set.
  bool owner = info.st_uid == geteuid() || (rootToo && info.st_uid == 0);
  return owner && !OthersCanWrite(info);
}

bool IsOwnFile(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && IsClosedToOthers(info, true);
}

FolderTrust CheckOwnFolder(const std::string& path, int* error) {
  *error = 0;
  std::deque<std::string> rest;
  // The path is split first. For a relative path the working folder is then inserted in front of
  // it: "a/b" from "/home/u" becomes {home, u, a, b}.
  Split(path, &rest);
  if (path.empty() || path[0] != '/') {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof(cwd))) {
      *error = SystemErrorFromErrno(errno);
      return FolderTrust::kFailed;
    }
    Split(cwd, &rest);
  }
  FolderChain chain;
  auto start_at_root = [&]() -> FolderTrust {
    // Clearing closes every descriptor, so a restart for an absolute link target begins again from
    // "/" alone.
    chain.Clear();
    int fd = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
      return FolderTrust::kFailed;
    chain.Push(fd);
    return JudgeFolder(fd, false);
  };
  FolderTrust trust = start_at_root();
  int links = 0;
  while (trust == FolderTrust::kOwn && !rest.empty()) {
    std::string name = rest.front();
    rest.pop_front();
    if (name == "..") {
      // ".." drops the current descriptor and needs no judgement, because the folder it returns to
      // was already judged.
      chain.Pop();
      continue;
    }
    int fd = OpenOrMakeFolder(chain.top(), name);
    if (fd >= 0) {
      chain.Push(fd);
      // Folders on the way are judged with last = false. The folder reached at the end is judged
      // again below with last = true.
      trust = JudgeFolder(fd, false);
      continue;
    }
    // errno from openat or mkdirat is saved before fstatat can overwrite it.
    int failure = errno;
    struct stat link {};
    if (fstatat(chain.top(), name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(link.st_mode)) {
      *error = SystemErrorFromErrno(failure);
      return FolderTrust::kFailed;
    }
    // Only the owner of the link is checked, from lstat data; the folder it leads to is judged
    // when it is opened.
    if (!IsOurs(link))
      return FolderTrust::kForeignLink;
    char target[PATH_MAX];
    // readlinkat does not add a NUL, so the returned length is what delimits the text.
    ssize_t length = readlinkat(chain.top(), name.c_str(), target, sizeof(target) - 1);
    // ++links runs only when length > 0. Going past kMostLinks reports ELOOP, the kernel's error
    // for too many links.
    if (length <= 0 || ++links > kMostLinks) {
      *error = SystemErrorFromErrno(length <= 0 ? errno : ELOOP);
      return FolderTrust::kFailed;
    }
    std::string text(target, static_cast<size_t>(length));
    Split(text, &rest);
    // A relative target is resolved from the link's own folder, which is still at the top of the
    // chain. text is not empty, because length > 0.
    if (text[0] == '/')
      trust = start_at_root();
  }
  if (trust != FolderTrust::kOwn)
    return trust;
  // The final folder is judged with the stricter rule: no writing by group or others, even with
  // the sticky bit.
  return JudgeFolder(chain.top(), true);
}

const char* FolderTrustText(FolderTrust trust) {
  switch (trust) {
    case FolderTrust::kOwn:
      return "own";
    case FolderTrust::kForeignLink:
      return "a link of another user on the way";
    case FolderTrust::kForeignFolder:
      return "a folder of another user on the way";
    case FolderTrust::kOthersCanWrite:
      return "others can write to it";
    case FolderTrust::kFailed:
      break;
  }
  // kFailed, and any value outside the enum, ends here.
  return "not a folder that can be opened";
}
