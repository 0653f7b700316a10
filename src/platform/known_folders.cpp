/*
 * Builds the paths of folders with a role from environment variables, the effective user's home,
 * the desktop user and the sysroot. GetPrivateTempFolder tries the temporary folder first and
 * ~/.cache second, each through CreatePrivateFolder, which makes and checks every component.
 */
#include "platform/known_folders.h"

#include <unistd.h>

#include <cstdlib>

#include "foundation/path.h"
#include "platform/desktop_user.h"
#include "platform/file_system.h"
#include "platform/sysroot.h"
#include "platform/users.h"

namespace {

constexpr std::string_view kAppFolder = "Halvern/QEL";

}  // namespace

std::string GetTempFolder() {
  const char* tmp = getenv("TMPDIR");
  // A relative TMPDIR is ignored.
  if (tmp && tmp[0] == '/')
    return WithTrailingSlash(tmp);
  return "/tmp/";
}

std::string GetPrivateTempFolder() {
  // Both components of kAppFolder are made and checked as private.
  std::string folder = CreatePrivateFolder(GetTempFolder(), kAppFolder);
  if (!folder.empty())
    return folder;
  std::string home = EffectiveUserHome();
  if (home.empty())
    return {};
  // .cache itself must be private too before kAppFolder is made inside it.
  std::string cache = CreatePrivateFolder(home, ".cache");
  if (cache.empty())
    return {};
  return CreatePrivateFolder(cache, kAppFolder);
}

std::string SystemFolder() {
  return WithTrailingSlash(UnderSysroot("/"));
}

std::string ProgramFilesFolder() {
  return UnderSysroot("/opt/");
}

std::string PublicDocumentsFolder() {
  return UnderSysroot("/var/lib/");
}

std::string LocalAppDataFolder() {
  const char* data = getenv("XDG_DATA_HOME");
  // An elevated process may have inherited another user's variable.
  if (data && data[0] == '/' && geteuid() != 0 && SysrootFolder().empty())
    return WithTrailingSlash(data);
  std::string home = EffectiveUserHome();
  return home.empty() ? std::string() : home + ".local/share/";
}

std::string DesktopUserLocalAppData() {
  DesktopUser user;
  // Only another user's home is used here; otherwise this falls back to the effective user's
  // folder.
  if (FindDesktopUser(&user) && user.other && !user.home.empty())
    return user.home + ".local/share/";
  return LocalAppDataFolder();
}

std::string ShellUserLocalAppData() {
  DesktopUser user;
  // Empty both when no desktop user is found and when that user has no graphical session.
  if (!FindDesktopUser(&user) || !HasGraphicalSession(DesktopUserEnvironment(user)))
    return {};
  return DesktopUserLocalAppData();
}

std::string OwnExecutablePath() {
  char buffer[4096];
  // readlink adds no NUL, so the length it returns delimits the path.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (n <= 0)
    return {};
  return std::string(buffer, static_cast<size_t>(n));
}

std::string OwnExecutableFolder() {
  return FolderOf(OwnExecutablePath());
}
