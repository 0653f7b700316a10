// The user of the graphical session: the one for whom an elevated installer
// starts programs, opens pages and makes desktop files, so that nothing of
// that runs as root. Under sudo or pkexec it is the user who asked for the
// elevation, otherwise the effective user.
#ifndef QEL_PLATFORM_DESKTOP_USER_H_
#define QEL_PLATFORM_DESKTOP_USER_H_

#include <sys/types.h>

#include <string>
#include <vector>

struct DesktopUser {
  uid_t uid = 0;
  gid_t gid = 0;
  std::string name;
  std::string home;    // with a trailing "/", under the sysroot; empty when unknown
  bool other = false;  // not the effective user: started programs change identity
};

// PKEXEC_UID, then SUDO_UID, when the process runs as root, else the
// effective user. False when that user is not in the user database.
bool FindDesktopUser(DesktopUser* user);

// The environment ("NAME=value") a program started for `user` gets. For the
// effective user it is the own environment; for another user HOME, USER,
// LOGNAME, PATH, the locale, QEL_SYSROOT and the session's DISPLAY,
// XAUTHORITY, WAYLAND_DISPLAY, XDG_RUNTIME_DIR and DBUS_SESSION_BUS_ADDRESS
// (the last two only when they are that user's own).
std::vector<std::string> DesktopUserEnvironment(const DesktopUser& user);

// This process's environment ("NAME=value").
std::vector<std::string> OwnEnvironment();

// Whether an environment reaches a graphical session (DISPLAY or
// WAYLAND_DISPLAY set).
bool HasGraphicalSession(const std::vector<std::string>& environment);

// The value of `name` in an environment; empty when it is not there.
std::string EnvironmentValue(const std::vector<std::string>& environment, const std::string& name);

// The user's desktop folder with a trailing "/": XDG_DESKTOP_DIR of the
// environment (the effective user outside a sysroot only), else of the
// user's ~/.config/user-dirs.dirs, else ~/Desktop/. Empty without a home.
std::string DesktopFolderOf(const DesktopUser& user);

#endif  // QEL_PLATFORM_DESKTOP_USER_H_
