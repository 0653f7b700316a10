// The GTK backend's notification-area icon.
#ifndef QEL_TOOLKIT_GTK_TRAY_H_
#define QEL_TOOLKIT_GTK_TRAY_H_

#include <memory>

#include "toolkit/tray.h"

// Null when the desktop has no notification area.
std::unique_ptr<NativeTrayIcon> CreateGtkTrayIcon(const TrayIconSetup& setup);

#endif  // QEL_TOOLKIT_GTK_TRAY_H_
