// Folders the system names by role. Machine folders resolve under
// $QEL_SYSROOT; every folder ends with "/".
#ifndef QEL_PLATFORM_KNOWN_FOLDERS_H_
#define QEL_PLATFORM_KNOWN_FOLDERS_H_

#include <string>

// $TMPDIR when it is an absolute path, else /tmp/.
std::string GetTempFolder();
// The program's own folder for files it keeps between runs and shares with
// nobody (the log's folder): temporary folder + "Halvern/QEL/". When that
// cannot be made private (a component is missing and cannot be created, or
// belongs to someone else), the same folder under the user's ~/.cache is
// used instead. Empty when neither works.
std::string GetPrivateTempFolder();

// "/": the system folder, the stand-in for the Windows folder.
std::string SystemFolder();
// "/opt/": where products are installed, for 32- and 64-bit packages alike.
std::string ProgramFilesFolder();
// "/var/lib/": the folder shared by every user.
std::string PublicDocumentsFolder();
// The effective user's data folder ($XDG_DATA_HOME, else ~/.local/share/).
std::string LocalAppDataFolder();
// The same for the user who owns the desktop: the user who ran sudo or
// pkexec when elevated, else the effective user.
std::string DesktopUserLocalAppData();
// The same, but empty when that user has no graphical session (no DISPLAY
// or WAYLAND_DISPLAY reaches it).
std::string ShellUserLocalAppData();

// The running executable and its folder; empty when unknown.
std::string OwnExecutablePath();
std::string OwnExecutableFolder();

#endif  // QEL_PLATFORM_KNOWN_FOLDERS_H_
