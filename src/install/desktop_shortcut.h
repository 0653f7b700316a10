// The installer's own launcher on the desktop user's desktop, left behind
// when the user leaves before the end so that the installation can be
// taken up again.
#ifndef QEL_INSTALL_DESKTOP_SHORTCUT_H_
#define QEL_INSTALL_DESKTOP_SHORTCUT_H_

#include <string>

// "<name>.desktop" on the desktop, starting folder + name in `folder`.
bool CreateDesktopShortcut(const std::string& name, const std::string& folder);

// Removes the launcher named after the own executable's file name.
bool DeleteOwnDesktopShortcut();

#endif  // QEL_INSTALL_DESKTOP_SHORTCUT_H_
