/*
 * Offscreen tray icons log themselves into the backend's shared record when made and when
 * destroyed. They turn synthetic mouse and menu input into messages posted to the icon's owner
 * window.
 */
#include "toolkit/offscreen_tray.h"

#include <utility>

#include "toolkit/message_loop.h"

OffscreenTrayIcon::OffscreenTrayIcon(TrayIconSetup setup,
                                     std::shared_ptr<OffscreenTrayRecord> record)
    : setup_(std::move(setup)), record_(std::move(record)) {
  // The newest icon becomes the shown one, even while an older one still exists.
  record_->added.push_back(setup_);
  record_->shown = this;
}

OffscreenTrayIcon::~OffscreenTrayIcon() {
  ++record_->removed;
  // shown is cleared only when it is still this icon, so destroying an older icon leaves a newer
  // one shown.
  if (record_->shown == this)
    record_->shown = nullptr;
}

void OffscreenTrayIcon::PopupMenu() {
  menu_open_ = true;
  ++menu_popups_;
}

bool OffscreenTrayIcon::Mouse(LPARAM mouse_message) {
  return PostMessage(setup_.owner, setup_.callback_message, setup_.id, mouse_message);
}

bool OffscreenTrayIcon::ChooseMenuItem(UINT command) {
  if (!menu_open_)
    return false;
  // Choosing closes the menu even when the command is not one of its items; such a command posts
  // nothing.
  menu_open_ = false;
  for (const TrayMenuItem& item : setup_.menu) {
    if (item.command == command)
      return PostMessage(setup_.owner, WM_COMMAND, command, 0);
  }
  return false;
}
