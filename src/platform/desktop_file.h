// Files on the desktop user's desktop (desktop_user.h): launchers written
// and removed the way an elevated process must touch a folder that another
// user controls.
#ifndef QEL_PLATFORM_DESKTOP_FILE_H_
#define QEL_PLATFORM_DESKTOP_FILE_H_

#include <string>

// Writes `data` as `name` in the desktop folder: a new file beside it,
// owned by the desktop user with `mode`, synced and renamed over the old
// one, so nobody sees a part. Below the user's home no symbolic link is
// followed, missing folders are made for the user, and the folder must
// belong to that user or root. 0 or the errno value.
int WriteDesktopFile(const std::string& name, const std::string& data, unsigned mode);

// Removes `name` from the desktop folder (a link is removed, not
// followed). 0 or the errno value.
int DeleteDesktopFile(const std::string& name);

// The desktop folder that those use; empty when the user has no home.
std::string DesktopFolder();

// A desktop entry that starts `target` in `folder`, shown as `name`.
std::string DesktopEntryText(const std::string& name,
                             const std::string& target,
                             const std::string& folder);

// One argument of an Exec key: quoted when it holds a reserved character,
// with '"', '`', '$' and '\' escaped inside the quotes and '%' doubled; then
// escaped as a string value of the file.
std::string DesktopExecArgument(const std::string& argument);

#endif  // QEL_PLATFORM_DESKTOP_FILE_H_
