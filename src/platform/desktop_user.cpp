/*
 * Finds the desktop user and derives what programs started for that user need. The identity comes
 * from the effective uid, or under root from PKEXEC_UID or SUDO_UID. For a user who is not the
 * effective one, the environment is rebuilt from a fixed set of variables. The desktop folder
 * comes from the environment, from user-dirs.dirs or from ~/Desktop/. The runtime folder, the bus
 * socket and user-dirs.dirs are checked with lstat or opened with O_NOFOLLOW, so a link in their
 * last component is not taken. FindDesktopUser fills the DesktopUser that the other functions
 * take.
 */
#include "platform/desktop_user.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "foundation/path.h"
#include "platform/descriptor.h"
#include "platform/sysroot.h"
#include "platform/users.h"

extern char** environ;

namespace {

// The uid in an elevation tool's variable, when it is a plain number.
bool UidFromEnv(const char* name, uid_t* uid) {
  const char* text = getenv(name);
  if (!text || !*text)
    return false;
  char* end = nullptr;
  errno = 0;
  unsigned long value = strtoul(text, &end, 10);
  // Empty input, trailing text, a leading '-' (strtoul would wrap it), overflow, 0 and values
  // above 0xfffffffe are all refused. Example: "1000" gives 1000, while "1000x" or "-5" gives
  // false.
  if (errno != 0 || *end != '\0' || text[0] == '-' || value == 0 || value > 0xfffffffeul)
    return false;
  *uid = static_cast<uid_t>(value);
  return true;
}

std::string OwnValue(const char* name) {
  const char* value = getenv(name);
  // Unset gives empty, the same as set to empty.
  return value ? value : "";
}

// Whether the process may take variables of its own environment as the
// user's: a root process may have inherited another user's, and a sandbox
// must not reach the real home.
bool OwnEnvironmentIsTheUsers(const DesktopUser& user) {
  return !user.other && user.uid != 0 && SysrootFolder().empty();
}

// A small regular file, read without following a link and without
// blocking on a planted FIFO.
bool ReadSmallFile(const std::string& path, std::string* data) {
  // O_NONBLOCK keeps open from waiting on a FIFO. The type and the 64 KiB limit are checked on the
  // opened descriptor, so they apply to the file actually read.
  Descriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat st {};
  if (!fd.valid() || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 65536)
    return false;
  data->clear();
  char buffer[4096];
  ssize_t n;
  // Retries on EINTR. Any other read error leaves n negative, so the result is false.
  while ((n = read(fd.get(), buffer, sizeof(buffer))) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0)
      data->append(buffer, static_cast<size_t>(n));
  }
  return n == 0;
}

// XDG_DESKTOP_DIR="$HOME/Desktop" or an absolute path, from user-dirs.dirs.
std::string DesktopFromUserDirs(const std::string& text, const std::string& home) {
  // Only the first XDG_DESKTOP_DIR line counts, and a malformed value gives empty without looking
  // further. Example: home "/home/u/" and "$HOME/Desktop" give "/home/u/" + "Desktop". A bare
  // "$HOME" gives the home itself.
  const std::string key = "XDG_DESKTOP_DIR=";
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos)
      end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    // Leading blanks are allowed. Lines starting with '#' never match the key.
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line.compare(first, key.size(), key) != 0)
      continue;
    std::string value = line.substr(first + key.size());
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
      value.pop_back();
    if (value.size() < 2 || value.front() != '"' || value.back() != '"')
      return {};
    value = value.substr(1, value.size() - 2);
    if (value == "$HOME" || value.rfind("$HOME/", 0) == 0)
      return WithTrailingSlash(home + value.substr(value.size() > 5 ? 6 : 5));
    if (!value.empty() && value[0] == '/')
      return WithTrailingSlash(UnderSysroot(value));
    return {};
  }
  return {};
}

void AddIfSet(std::vector<std::string>* env, const char* name) {
  // A variable that is set but empty is still added.
  if (const char* value = getenv(name))
    env->push_back(std::string(name) + "=" + value);
}

bool FolderOwnedBy(const std::string& path, uid_t uid) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid;
}

}  // namespace

// Under root, PKEXEC_UID is preferred to SUDO_UID. UidFromEnv never yields 0, so a parsed value
// always makes other true. If the 4096-byte buffer is too small, getpwuid_r fails and the result
// is false.
bool FindDesktopUser(DesktopUser* user) {
  *user = DesktopUser();
  uid_t uid = geteuid();
  if (uid == 0 && (UidFromEnv("PKEXEC_UID", &uid) || UidFromEnv("SUDO_UID", &uid)))
    user->other = uid != geteuid();
  struct passwd pwd;
  struct passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(uid, &pwd, buffer, sizeof(buffer), &found) != 0 || !found)
    return false;
  user->uid = uid;
  user->gid = found->pw_gid;
  user->name = found->pw_name ? found->pw_name : "";
  user->home = HomeOfUser(uid);
  return true;
}

std::vector<std::string> DesktopUserEnvironment(const DesktopUser& user) {
  std::vector<std::string> env;
  if (!user.other)
    return OwnEnvironment();
  if (!user.home.empty())
    env.push_back("HOME=" + WithoutTrailingSlash(user.home));
  env.push_back("USER=" + user.name);
  env.push_back("LOGNAME=" + user.name);
  // PATH comes from this process, not from the user's login.
  const char* path = getenv("PATH");
  env.push_back(std::string("PATH=") + (path && *path ? path : "/usr/local/bin:/usr/bin:/bin"));
  for (const char* name : {"LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_CTYPE", "QEL_SYSROOT",
                           "DISPLAY", "WAYLAND_DISPLAY"}) {
    AddIfSet(&env, name);
  }
  std::string xauthority = OwnValue("XAUTHORITY");
  // user.home ends in "/", so the cookie is home + ".Xauthority". It is kept only if it exists.
  if (xauthority.empty() && !user.home.empty() &&
      access((user.home + ".Xauthority").c_str(), F_OK) == 0)
    xauthority = user.home + ".Xauthority";
  if (!xauthority.empty())
    env.push_back("XAUTHORITY=" + xauthority);
  // The session's runtime folder and bus, only when they are the user's: an
  // inherited value may be root's.
  std::string runtime = UnderSysroot("/run/user/" + std::to_string(user.uid));
  if (FolderOwnedBy(runtime, user.uid)) {
    env.push_back("XDG_RUNTIME_DIR=" + runtime);
    struct stat st {};
    std::string bus = runtime + "/bus";
    // The bus is passed on only when it is a socket owned by the user, not a link.
    if (lstat(bus.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == user.uid)
      env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + bus);
  }
  return env;
}

std::vector<std::string> OwnEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e)
    env.emplace_back(*e);
  return env;
}

bool HasGraphicalSession(const std::vector<std::string>& environment) {
  return !EnvironmentValue(environment, "DISPLAY").empty() ||
         !EnvironmentValue(environment, "WAYLAND_DISPLAY").empty();
}

// The first match wins. The '=' check keeps "PATHX=1" from matching "PATH", and "PATH=" gives
// empty, just like a missing entry.
std::string EnvironmentValue(const std::vector<std::string>& environment, const std::string& name) {
  for (const std::string& entry : environment) {
    if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
        entry[name.size()] == '=')
      return entry.substr(name.size() + 1);
  }
  return {};
}

// XDG variables are read only when OwnEnvironmentIsTheUsers, and relative values are ignored.
// Example: home "/home/u/" with neither variable reads /home/u/.config/user-dirs.dirs and
// otherwise gives "/home/u/Desktop/".
std::string DesktopFolderOf(const DesktopUser& user) {
  if (user.home.empty())
    return {};
  bool own = OwnEnvironmentIsTheUsers(user);
  std::string desktop = own ? OwnValue("XDG_DESKTOP_DIR") : std::string();
  if (!desktop.empty() && desktop[0] == '/')
    return WithTrailingSlash(desktop);
  std::string config = own ? OwnValue("XDG_CONFIG_HOME") : std::string();
  if (config.empty() || config[0] != '/')
    config = user.home + ".config";
  std::string text;
  if (ReadSmallFile(WithTrailingSlash(config) + "user-dirs.dirs", &text)) {
    desktop = DesktopFromUserDirs(text, user.home);
    if (!desktop.empty())
      return desktop;
  }
  return user.home + "Desktop/";
}
