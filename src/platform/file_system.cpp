/*
 * Answers what a path names through stat, lstat and opendir, and makes folders through mkdir.
 * CreateFolderChain makes each prefix of a path. CreatePrivateFolder makes each component with
 * mode 0700 and checks it with IsPrivateFolder, which, like IsWriteProtectedFolder, rests on
 * IsClosedToOthers from file_trust. Both listings go through Names, which reads a DIR held by the
 * Folder pointer (closedir as its deleter) and sorts the names, so the order of the output does
 * not depend on the order of entries on disk. Calls share no state.
 */
#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "foundation/path.h"
#include "platform/file_trust.h"

namespace {

using Folder = std::unique_ptr<DIR, int (*)(DIR*)>;

// Names in `folder` (without "." and ".."), sorted; `dir` keeps it open.
std::vector<std::string> Names(const Folder& dir) {
  std::vector<std::string> names;
  // When opendir failed, the list is empty, so callers cannot tell a missing or unreadable folder
  // from an empty one.
  if (!dir)
    return names;
  while (dirent* entry = readdir(dir.get())) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..")
      names.emplace_back(name);
  }
  // The sort is by byte value, so "B" comes before "a".
  std::sort(names.begin(), names.end());
  return names;
}

// A real folder (not a link) that neither group nor others can write, owned
// by the effective user or, when `root_too`, by root.
bool IsClosedFolder(const std::string& path, bool root_too) {
  struct stat st;
  // lstat does not follow a final link, so a link to a folder fails the S_ISDIR test and is
  // refused.
  if (lstat(WithoutTrailingSlash(path).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return false;
  return IsClosedToOthers(st, root_too);
}

// Makes `path` a folder: creates it, or accepts an existing one that passes
// `accept`.
bool MakeFolder(const std::string& path, unsigned mode, bool (*accept)(const std::string&)) {
  if (mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0)
    return true;
  // Any failure other than EEXIST, such as a missing parent or a denied permission, ends here.
  // With EEXIST, `accept` judges whatever is already there. IsFolder follows links, so
  // CreateFolderChain accepts a link to a folder.
  if (errno != EEXIST)
    return false;
  return accept(path);
}

}  // namespace

std::vector<std::string> ListFiles(const std::string& folder,
                                   bool recursive,
                                   bool include_folders) {
  std::vector<std::string> result;
  // An empty folder stands for the root.
  std::string base = folder.empty() ? "/" : WithTrailingSlash(folder);
  for (const std::string& name : Names(Folder(opendir(base.c_str()), closedir))) {
    std::string path = base + name;
    struct stat st;
    // If lstat fails, for example because the entry vanished after readdir, the entry is listed as
    // a file.
    bool is_folder = lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (!is_folder) {
      result.push_back(path);
      continue;
    }
    if (include_folders)
      result.push_back(path + "/");
    if (recursive) {
      // The recursion goes as deep as the tree. Links are never entered, because lstat sees them
      // as links and not as folders.
      std::vector<std::string> inner = ListFiles(path, true, include_folders);
      result.insert(result.end(), inner.begin(), inner.end());
    }
  }
  return result;
}

std::vector<PlainFile> ListPlainFiles(const std::string& folder) {
  std::vector<PlainFile> files;
  std::string base = WithTrailingSlash(folder);
  Folder dir(opendir(base.c_str()), closedir);
  // If opendir failed, dir is null and Names returns nothing, so dirfd is never called on a null
  // DIR.
  for (const std::string& name : Names(dir)) {
    struct stat st;
    // Relative to the open folder, so that a renamed folder cannot swap
    // another one's entries in.
    if (fstatat(dirfd(dir.get()), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode))
      continue;
    // The modification time in nanoseconds. Example: 1 s and 500 ns gives 1000000500.
    int64_t ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    files.push_back({base + name, ns});
  }
  return files;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  // An empty path is rejected before stat is called.
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ResolvePath(const std::string& path, std::string* resolved) {
  char buffer[PATH_MAX];
  // realpath also fails when a component cannot be searched, or when the result would exceed
  // PATH_MAX, the buffer size it requires.
  if (!realpath(path.c_str(), buffer))
    return false;
  *resolved = buffer;
  return true;
}

bool CreateFolderChain(const std::string& path, unsigned mode) {
  if (path.empty())
    return false;
  // The search starts at index 1 so that a leading "/" does not produce an empty prefix. Example:
  // "/a/b/c" makes "/a" and "/a/b" here and "/a/b/c" below, while "/a/b/" stops after "/a/b".
  for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
    if (!MakeFolder(path.substr(0, pos), mode, IsFolder))
      return false;
  }
  if (path.back() == '/')
    return true;
  return MakeFolder(path, mode, IsFolder);
}

bool IsPrivateFolder(const std::string& path) {
  return IsClosedFolder(path, false);
}

bool IsWriteProtectedFolder(const std::string& path) {
  return IsClosedFolder(path, true);
}

std::string CreatePrivateFolder(const std::string& base, std::string_view relative) {
  // Only the components of `relative` are made. `base` has to exist already.
  if (base.empty() || !IsFolder(base))
    return {};
  std::string path = WithTrailingSlash(base);
  while (!relative.empty()) {
    size_t slash = relative.find('/');
    std::string_view part = relative.substr(0, slash);
    relative = slash == std::string_view::npos ? std::string_view() : relative.substr(slash + 1);
    if (part.empty())
      continue;
    if (part == "." || part == "..")
      return {};
    path.append(part);
    // Privacy is checked on every component, whether mkdir made it or MakeFolder accepted an
    // existing one.
    if (!MakeFolder(path, 0700, IsPrivateFolder) || !IsPrivateFolder(path))
      return {};
    path.push_back('/');
  }
  return path;
}

bool CanCreateFileIn(const std::string& folder, int* error) {
  int unused = 0;
  // A null `error` is redirected to a local variable, so the code below can assign without
  // testing.
  int& err = error ? *error : unused;
  err = 0;
  if (folder.empty()) {
    err = ENOENT;
    return false;
  }
  // A name of its own: a fixed name could be a link someone planted, or a
  // file another process is probing at the same moment.
  std::string probe = WithTrailingSlash(folder) + "qel.tmp.XXXXXX";
  // mkostemp replaces the six X's with unique characters and creates the file exclusively with
  // mode 0600.
  int fd = mkostemp(probe.data(), O_CLOEXEC);
  if (fd < 0) {
    err = errno;
    return false;
  }
  // The results of close and unlink are not checked, because creating the file has already
  // answered the question.
  close(fd);
  unlink(probe.c_str());
  return true;
}

bool PlainFileSize(const std::string& path, int64_t* size) {
  struct stat info;
  // A symbolic link fails here, because lstat describes the link itself.
  if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return false;
  if (size)
    *size = info.st_size;
  return true;
}
