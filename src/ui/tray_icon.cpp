/*
 * Wraps one notification-area icon for an owner window: HideToTray adds it through the backend
 * with a cut-down tip and balloon, then hides the owner; OnNotify turns the icon's callback into a
 * restore or a popup menu; and RestoreFromTray brings the owner back and drops the icon. Whether
 * the icon is there is just whether native_ holds an object, which Remove clears.
 */
#include "ui/tray_icon.h"

#include "foundation/log.h"
#include "foundation/text.h"
#include "toolkit/backend.h"
#include "toolkit/window.h"

TrayIcon::TrayIcon(HWND owner, std::string icon_png, std::string open_text, Backend* backend)
    : owner_(owner),
      icon_png_(std::move(icon_png)),
      open_text_(std::move(open_text)),
      backend_(backend ? backend : CurrentBackend()) {}

TrayIcon::~TrayIcon() {
  Remove();
}

// Counts characters by UTF-8 sequence length, so the cut never splits one: "héllo" cut to 2 keeps
// "h" (1 byte) and "é" (2 bytes), 3 bytes in all. A byte with length 0 counts as one character,
// and 0 chars gives an empty string.
std::string TrayIcon::CutToChars(const std::string& text, size_t chars) {
  size_t at = 0;
  for (size_t count = 0; at < text.size() && count < chars; ++count) {
    size_t length = Utf8SequenceLength(std::string_view(text).substr(at));
    at += length ? length : 1;
  }
  return text.substr(0, at);
}

bool TrayIcon::Add(const std::string& balloon_title, const std::string& balloon_text) {
  TrayIconSetup setup;
  setup.owner = owner_;
  setup.id = kTrayIconId;
  setup.callback_message = WM_TRAY_NOTIFY;
  setup.icon_png = icon_png_;
  // The tip reuses the balloon text under the tip's shorter limit.
  setup.tip = CutToChars(balloon_text, kTrayTipChars);
  setup.balloon_title = CutToChars(balloon_title, kBalloonTitleChars);
  setup.balloon_text = CutToChars(balloon_text, kBalloonTextChars);
  setup.balloon_timeout_ms = kBalloonTimeoutMs;
  setup.menu.push_back(TrayMenuItem{open_text_, static_cast<UINT>(ID_TRAY_OPEN)});
  native_ = backend_->AddTrayIcon(setup);
  if (!native_)
    LOG_WARN("[WARN] HideToTray, adding the tray icon failed");
  return native_ != nullptr;
}

bool TrayIcon::HideToTray(const std::string& balloon_title,
                          const std::string& balloon_text,
                          HWND mask) {
  // An icon already there is kept, so its balloon is not shown again; when adding fails, nothing
  // is hidden.
  if (!added() && !Add(balloon_title, balloon_text))
    return false;
  ShowWindow(owner_, false);
  if (mask)
    ShowWindow(mask, false);
  return true;
}

void TrayIcon::RestoreFromTray(HWND mask, bool show_mask) {
  if (CWindowWnd* window = CWindowWnd::FromHandle(owner_)) {
    if (window->IsIconic() && window->native())
      window->native()->Restore();
    window->ShowWindow(true, true);
    window->SetForeground();
  }
  Remove();
  if (show_mask && mask)
    ShowWindow(mask, true);
}

void TrayIcon::Remove() {
  native_.reset();
}

void TrayIcon::UpdateTip(const std::string& text) {
  if (added() && !text.empty())
    native_->SetTip(CutToChars(text, kTrayTipChars));
}

TrayClick TrayIcon::OnNotify(WPARAM id, LPARAM mouse_message) {
  if (id != kTrayIconId)
    return TrayClick::kNone;
  switch (mouse_message) {
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK_TRAY:
    case NIN_BALLOONUSERCLICK:
      return TrayClick::kRestore;
    case WM_RBUTTONUP:
      if (native_)
        native_->PopupMenu();
      // The menu is reported only when an icon object exists to show it.
      return native_ ? TrayClick::kMenuShown : TrayClick::kNone;
    default:
      return TrayClick::kNone;
  }
}
