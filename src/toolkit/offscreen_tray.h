// The offscreen backend's notification area: it keeps what was shown there
// and takes synthetic clicks.
#ifndef QEL_TOOLKIT_OFFSCREEN_TRAY_H_
#define QEL_TOOLKIT_OFFSCREEN_TRAY_H_

#include <memory>
#include <string>
#include <vector>

#include "toolkit/tray.h"

// What the offscreen notification area saw: every icon added (with its
// balloon) and removed, and the icon shown now.
class OffscreenTrayIcon;
struct OffscreenTrayRecord {
  std::vector<TrayIconSetup> added;
  int removed = 0;
  OffscreenTrayIcon* shown = nullptr;
};

class OffscreenTrayIcon : public NativeTrayIcon {
 public:
  OffscreenTrayIcon(TrayIconSetup setup, std::shared_ptr<OffscreenTrayRecord> record);
  ~OffscreenTrayIcon() override;
  void SetTip(const std::string& tip) override { setup_.tip = tip; }
  void PopupMenu() override;

  // Synthetic input: the shell reports a mouse message to the owner; a menu
  // item is chosen from the open menu. False when nothing was posted.
  bool Mouse(LPARAM mouse_message);
  bool ChooseMenuItem(UINT command);

  // The setup with the tip as it is now.
  const TrayIconSetup& setup() const { return setup_; }
  bool menu_open() const { return menu_open_; }
  int menu_popups() const { return menu_popups_; }

 private:
  TrayIconSetup setup_;
  std::shared_ptr<OffscreenTrayRecord> record_;
  bool menu_open_ = false;
  int menu_popups_ = 0;
};

#endif  // QEL_TOOLKIT_OFFSCREEN_TRAY_H_
