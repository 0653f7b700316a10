/*
 * Writes, deletes and describes files in the desktop folder of the user FindDesktopUser returns.
 * The folder is reached as a descriptor, opened one name at a time with O_NOFOLLOW starting from
 * the home folder or "/", and it must end up owned by that user or by root. A file is written
 * under a temporary name, given the user as owner, synced, then renamed into place, so the final
 * name shows only a complete file. DesktopEntryText builds a launcher whose Exec value is quoted
 * for the Exec rules and then escaped as a string value.
 */
#include "platform/desktop_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/descriptor.h"
#include "platform/desktop_user.h"

namespace {

// A string value of a desktop entry: "\", newline, tab, return and a
// leading blank escaped.
std::string EscapeValue(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Only a blank at the very start becomes "\s": "  a" gives "\s a".
    if (c == ' ' && out.empty()) {
      out += "\\s";  // a leading blank would be trimmed
      continue;
    }
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Opens `name` in `parent` as a folder without following a link; with
// `create`, a missing one is made for `user`.
int OpenFolderIn(int parent,
                 const std::string& name,
                 const DesktopUser& user,
                 bool create,
                 int* fd) {
  // Refusing "." and ".." keeps the walk inside the path. The caller skips empty names.
  if (name == "." || name == "..")
    return EINVAL;
  int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  *fd = openat(parent, name.c_str(), flags);
  if (*fd >= 0)
    return 0;
  if (errno != ENOENT || !create)
    return errno;
  // EEXIST covers a folder made by someone else between the two calls; the second openat then
  // decides.
  if (mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST)
    return errno;
  *fd = openat(parent, name.c_str(), flags);
  if (*fd < 0)
    return errno;
  // This is reached only after the first open failed with ENOENT, so the folder just made is given
  // to the user. If fchown fails, *fd stays set and the caller's Reset takes it over.
  if (fchown(*fd, user.uid, user.gid) != 0)
    return errno;
  return 0;
}

// The desktop folder as a descriptor, walked from the home folder (or "/"
// for a desktop elsewhere) one component at a time.
int OpenDesktopFolder(bool create, DesktopUser* user, Descriptor* folder) {
  if (!FindDesktopUser(user))
    return EPERM;
  std::string path = DesktopFolderOf(*user);
  if (path.empty())
    return ENOENT;
  std::string rest = path;
  // Example: home "/home/u" and path "/home/u/Desktop" leave rest "/Desktop".
  if (!user->home.empty() && path.compare(0, user->home.size(), user->home) == 0) {
    folder->Reset(open(user->home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    rest = path.substr(user->home.size());
  } else {
    folder->Reset(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  if (!folder->valid())
    return errno;
  size_t begin = 0;
  // "/Desktop/sub" is walked as "Desktop" then "sub". Empty pieces from leading or doubled slashes
  // are skipped.
  while (begin < rest.size()) {
    size_t end = rest.find('/', begin);
    if (end == std::string::npos)
      end = rest.size();
    if (end > begin) {
      int fd = -1;
      int error = OpenFolderIn(folder->get(), rest.substr(begin, end - begin), *user, create, &fd);
      // Reset closes the parent before adopting the child, so only one descriptor is held at a
      // time. On an error the folder holds -1 or the child as far as it was opened.
      folder->Reset(fd);
      if (error != 0)
        return error;
    }
    begin = end + 1;
  }
  struct stat st {};
  if (fstat(folder->get(), &st) != 0)
    return errno;
  if (st.st_uid != user->uid && st.st_uid != 0)
    return EPERM;
  return 0;
}

bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

int WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    // A write of zero bytes with no error is reported as EIO, so the loop cannot spin.
    if (n <= 0)
      return n < 0 ? errno : EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

// Writes the new file under `temp` in `dir`: content, owner, mode, sync.
int WriteNewFile(int dir,
                 const std::string& temp,
                 const std::string& data,
                 unsigned mode,
                 const DesktopUser& user) {
  // O_EXCL makes a leftover temporary name fail the write rather than be reused. Mode 0600 keeps
  // the file private until fchmod.
  Descriptor fd(
      openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid())
    return errno;
  int error = WriteAll(fd.get(), data);
  if (error == 0 && fchown(fd.get(), user.uid, user.gid) != 0)
    error = errno;
  if (error == 0 && fchmod(fd.get(), mode) != 0)
    error = errno;
  // The fsync comes before the rename, so after a crash the final name does not point at data that
  // was never written.
  if (error == 0 && fsync(fd.get()) != 0)
    error = errno;
  return error;
}

}  // namespace

int WriteDesktopFile(const std::string& name, const std::string& data, unsigned mode) {
  if (!IsPlainName(name))
    return EINVAL;
  DesktopUser user;
  Descriptor dir;
  int error = OpenDesktopFolder(true, &user, &dir);
  if (error != 0)
    return error;
  // Example: "a.desktop" in process 123 is first written as the hidden ".a.desktop.123.tmp".
  std::string temp = "." + name + "." + std::to_string(getpid()) + ".tmp";
  error = WriteNewFile(dir.get(), temp, data, mode, user);
  if (error == 0 && renameat(dir.get(), temp.c_str(), dir.get(), name.c_str()) != 0)
    error = errno;
  // Any failure, the rename included, removes the temporary file.
  if (error != 0)
    unlinkat(dir.get(), temp.c_str(), 0);
  return error;
}

int DeleteDesktopFile(const std::string& name) {
  if (!IsPlainName(name))
    return EINVAL;
  DesktopUser user;
  Descriptor dir;
  int error = OpenDesktopFolder(false, &user, &dir);
  if (error != 0)
    return error;
  return unlinkat(dir.get(), name.c_str(), 0) == 0 ? 0 : errno;
}

std::string DesktopFolder() {
  DesktopUser user;
  return FindDesktopUser(&user) ? DesktopFolderOf(user) : std::string();
}

std::string DesktopExecArgument(const std::string& argument) {
  static const char kReserved[] = " \t\n\"'\\><~|&;$*?#()`";
  bool quote = argument.empty() || argument.find_first_of(kReserved) != std::string::npos;
  std::string arg;
  for (char c : argument) {
    if (c == '%')
      arg += "%%";
    else if (quote && (c == '"' || c == '`' || c == '$' || c == '\\'))
      arg += std::string("\\") + c;
    else
      arg += c;
  }
  // Example: my "app" becomes "my \"app\"" after quoting, then "my \\"app\\"" once EscapeValue
  // doubles each backslash.
  return EscapeValue(quote ? "\"" + arg + "\"" : arg);
}

std::string DesktopEntryText(const std::string& name,
                             const std::string& target,
                             const std::string& folder) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.0\n"
         "Name=" +
         EscapeValue(name) + "\nExec=" + DesktopExecArgument(target) +
         "\nPath=" + EscapeValue(folder) + "\nTerminal=false\n";
}
