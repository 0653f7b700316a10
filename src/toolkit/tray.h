// A notification-area (tray) icon as the backends make it: what it shows and
// where its clicks go, and the handle that keeps it there.
#ifndef QEL_TOOLKIT_TRAY_H_
#define QEL_TOOLKIT_TRAY_H_

#include <string>
#include <vector>

#include "toolkit/win_types.h"

struct TrayMenuItem {
  std::string text;
  UINT command = 0;
};

// A notification-area icon. Its events reach `owner` as posted messages:
// `callback_message` with wParam `id` and lParam the mouse message
// (WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONUP, ...), and a chosen menu
// item as WM_COMMAND with its command.
struct TrayIconSetup {
  HWND owner = 0;
  UINT id = 0;
  UINT callback_message = 0;
  std::string icon_png;
  std::string tip;
  // Shown once when the icon is added; empty text shows none.
  std::string balloon_title;
  std::string balloon_text;
  int balloon_timeout_ms = 0;
  std::vector<TrayMenuItem> menu;
};

// Destroying it removes the icon.
class NativeTrayIcon {
 public:
  virtual ~NativeTrayIcon() = default;
  virtual void SetTip(const std::string& tip) = 0;
  // Shows the setup's menu at the pointer, after a right click.
  virtual void PopupMenu() = 0;
};

#endif  // QEL_TOOLKIT_TRAY_H_
