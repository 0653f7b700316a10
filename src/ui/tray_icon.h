// The main window's notification-area icon: added when the window hides
// there (with a balloon saying what runs), its tip kept up to date, removed
// when the window comes back or the program ends.
#ifndef QEL_UI_TRAY_ICON_H_
#define QEL_UI_TRAY_ICON_H_

#include <cstddef>
#include <memory>
#include <string>

#include "toolkit/tray.h"
#include "toolkit/win_types.h"

class Backend;

// The icon's callback message: wParam the icon id, lParam the mouse message.
constexpr UINT WM_TRAY_NOTIFY = WM_APP + 1984;  // 0x87C0
constexpr UINT kTrayIconId = 101;
// WM_COMMAND ids: the tray menu's Open, and the tray exit other senders use.
constexpr WPARAM ID_TRAY_EXIT = 520;
constexpr WPARAM ID_TRAY_OPEN = 521;
// The mouse messages of the callback besides the WM_ ones.
constexpr LPARAM WM_RBUTTONDBLCLK_TRAY = 0x0206;
constexpr LPARAM NIN_BALLOONUSERCLICK = WM_USER + 5;  // 0x405

// Limits of the shell's icon record, in characters.
constexpr size_t kTrayTipChars = 127;
constexpr size_t kBalloonTextChars = 254;
constexpr size_t kBalloonTitleChars = 62;
constexpr int kBalloonTimeoutMs = 1000;

// What the window does about a WM_TRAY_NOTIFY.
enum class TrayClick { kNone, kRestore, kMenuShown };

class TrayIcon {
 public:
  // `icon_png`: the application icon; `open_text`: the menu's only item
  // ("TrayMenuOpenTxt"). A null backend means the current one.
  TrayIcon(HWND owner, std::string icon_png, std::string open_text, Backend* backend = nullptr);
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // Adds the icon with the balloon unless it is there, then hides the owner
  // and `mask` (0 for none). False, and both stay as they are, when the
  // icon cannot be added.
  bool HideToTray(const std::string& balloon_title, const std::string& balloon_text, HWND mask);
  // Shows the owner (restored when minimised) in front and active, removes
  // the icon and, with `show_mask`, shows `mask` again.
  void RestoreFromTray(HWND mask, bool show_mask);
  // RemoveTrayIcon.
  void Remove();
  // UpdateTrayTip: only while the icon is there and for a non-empty text.
  void UpdateTip(const std::string& text);
  bool added() const { return native_ != nullptr; }

  // WM_TRAY_NOTIFY: a click to restore on, or the menu after a right click
  // (its Open comes back as WM_COMMAND ID_TRAY_OPEN).
  TrayClick OnNotify(WPARAM id, LPARAM mouse_message);

  // `text` cut to `chars` characters (UTF-8, never inside a character).
  static std::string CutToChars(const std::string& text, size_t chars);

 private:
  bool Add(const std::string& balloon_title, const std::string& balloon_text);

  HWND owner_;
  std::string icon_png_;
  std::string open_text_;
  Backend* backend_;
  std::unique_ptr<NativeTrayIcon> native_;
};

#endif  // QEL_UI_TRAY_ICON_H_
