// Making room on a full disk: the desktop's disk usage analyser on the
// volume of a folder, or, without one, the volume opened in the file
// manager.
#ifndef QEL_UI_DISK_CLEANUP_H_
#define QEL_UI_DISK_CLEANUP_H_

#include <functional>
#include <string>

#include "platform/desktop_launch.h"

using DesktopLauncher = std::function<DesktopLaunchResult(const DesktopLaunch&)>;

// Starts `analyser` (when that file exists) or "xdg-open" on the mount point
// that holds `path`, for the desktop user; nothing waits for it and the
// outcome is only logged. An empty `launch` is LaunchForDesktopUser.
void StartDiskCleanup(const std::string& path,
                      const std::string& analyser,
                      const DesktopLauncher& launch);

#endif  // QEL_UI_DISK_CLEANUP_H_
