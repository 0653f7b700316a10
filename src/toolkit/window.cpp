/*
 * Implements the toolkit's top-level window over a backend native window and a handle of the
 * message system. Create makes the native window, attaches the object as a message target to get
 * its handle, sends WM_CREATE and then publishes non-popup windows in the registry. DestroyWindow
 * sends WM_DESTROY, undoes those steps and then calls OnFinalMessage. Native input enters through
 * OnNativeMessage, which drops it for disabled windows, offers keys to TranslateInput and turns
 * left presses on caption or border zones into backend drags. The free functions act on handles of
 * this process through FromHandle.
 */
#include "toolkit/window.h"

#include <algorithm>

#include "foundation/log.h"
#include "toolkit/window_registry.h"

CWindowWnd::CWindowWnd() = default;

CWindowWnd::~CWindowWnd() {
  // Subclasses destroy their windows; this only drops what is left without
  // calling into a half-destroyed object.
  if (hwnd_) {
    UnpublishWindow(hwnd_);
    DetachMessageTarget(hwnd_);
    hwnd_ = 0;
  }
}

// Handles of other processes give null without a lookup; the dynamic_cast gives null for a target
// that is not a CWindowWnd.
CWindowWnd* CWindowWnd::FromHandle(HWND hwnd) {
  if (!IsLocalWindowHandle(hwnd))
    return nullptr;
  return dynamic_cast<CWindowWnd*>(FindMessageTarget(hwnd));
}

HWND CWindowWnd::Create(HWND owner,
                        const char* title,
                        uint32_t style,
                        uint32_t ex_style,
                        int x,
                        int y,
                        int cx,
                        int cy) {
  // A second Create on a live window returns the existing handle and changes nothing.
  if (hwnd_)
    return hwnd_;
  InitMessageLoop();
  owner_ = owner;
  style_ = style;
  ex_style_ = ex_style;
  title_ = title ? title : "";
  native_ = CurrentBackend()->CreateNativeWindow(this, IsPopupWindow());
  if (!native_)
    return 0;
  native_->SetTitle(title_);
  native_->SetBounds(RECT{x, y, x + cx, y + cy});
  // The native owner link is made only when the owner is a toolkit window of this process,
  // although owner_ keeps any handle.
  if (CWindowWnd* owner_window = FromHandle(owner))
    native_->SetOwner(owner_window->native());
  // The handle exists only from here on, so the WM_CREATE below reaches the window; SendMessage
  // returns 0 while hwnd_ is 0.
  hwnd_ = AttachMessageTarget(this);
  if (ex_style & WS_EX_TOPMOST)
    native_->SetTopmost(true);
  if (SendMessage(WM_CREATE, 0, 0) == -1) {
    DestroyWindow();
    return 0;
  }
  // The WM_CREATE handler may have destroyed the window itself, which clears hwnd_.
  if (!hwnd_)
    return 0;
  if (!IsPopupWindow())
    PublishWindow(hwnd_, GetWindowClassName(), title_);
  if (style_ & WS_VISIBLE)
    ShowWindow(true, true);
  return hwnd_;
}

void CWindowWnd::ShowWindow(bool show, bool take_focus) {
  if (!native_)
    return;
  bool was_visible = native_->IsVisible();
  native_->Show(show, take_focus);
  // WM_SHOWWINDOW is sent only on a real change, so showing an already visible window sends
  // nothing.
  if (was_visible != show)
    SendMessage(WM_SHOWWINDOW, show ? 1 : 0, 0);
}

void CWindowWnd::CenterWindow() {
  if (!native_)
    return;
  RECT me = native_->GetBounds();
  RECT area = native_->GetWorkArea();
  RECT around = area;
  // The window is centred over the owner when the owner is a visible, not minimised window of this
  // process; otherwise it is centred in the work area.
  if (CWindowWnd* owner = FromHandle(owner_);
      owner && owner->IsWindowVisible() && !owner->IsIconic())
    around = owner->GetWindowRect();
  // Example: an owner from left 100 that is 800 wide and a window 400 wide give x = 100 + (800 -
  // 400) / 2 = 300.
  int x = around.left + (around.width() - me.width()) / 2;
  int y = around.top + (around.height() - me.height()) / 2;
  // Keep the window on the screen.
  x = std::max(area.left, std::min(x, area.right - me.width()));
  y = std::max(area.top, std::min(y, area.bottom - me.height()));
  native_->SetBounds(RECT{x, y, x + me.width(), y + me.height()});
}

void CWindowWnd::Close(UINT code) {
  // The close is posted, so it runs later from the loop with `code` as its wParam.
  if (hwnd_)
    ::PostMessage(hwnd_, WM_CLOSE, code, 0);
}

void CWindowWnd::DestroyWindow() {
  // hwnd_ is copied because it is cleared below, while unpublishing, detaching and OnFinalMessage
  // still need the old value.
  HWND hwnd = hwnd_;
  if (!hwnd)
    return;
  // WM_DESTROY reaches HandleMessage while the handle and the native window still exist; the
  // native window is released only after the handle is detached.
  HandleMessage(WM_DESTROY, 0, 0);
  UnpublishWindow(hwnd);
  DetachMessageTarget(hwnd);
  hwnd_ = 0;
  native_.reset();
  OnFinalMessage(hwnd);
}

LRESULT CWindowWnd::SendMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  return hwnd_ ? ::SendMessage(hwnd_, message, wparam, lparam) : 0;
}

bool CWindowWnd::PostMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  return hwnd_ && ::PostMessage(hwnd_, message, wparam, lparam);
}

RECT CWindowWnd::GetWindowRect() const {
  return native_ ? native_->GetBounds() : RECT{};
}

// The origin is 0,0 and the size is the window's own, since the window has no frame.
RECT CWindowWnd::GetClientRect() const {
  RECT r = GetWindowRect();
  return RECT{0, 0, r.width(), r.height()};
}

void CWindowWnd::MoveWindow(int x, int y, int cx, int cy) {
  if (native_)
    native_->SetBounds(RECT{x, y, x + cx, y + cy});
}

void CWindowWnd::ResizeClient(int cx, int cy) {
  RECT r = GetWindowRect();
  MoveWindow(r.left, r.top, cx, cy);
}

POINT CWindowWnd::ScreenToClient(POINT screen) const {
  RECT r = GetWindowRect();
  return POINT{screen.x - r.left, screen.y - r.top};
}

POINT CWindowWnd::ClientToScreen(POINT client) const {
  RECT r = GetWindowRect();
  return POINT{client.x + r.left, client.y + r.top};
}

void CWindowWnd::SetWindowText(const std::string& title) {
  title_ = title;
  if (native_)
    native_->SetTitle(title);
  // The registry entry is published again so its title follows; popups are never published.
  if (hwnd_ && !IsPopupWindow())
    PublishWindow(hwnd_, GetWindowClassName(), title_);
}

void CWindowWnd::SetIcon(const std::string& png) {
  if (native_)
    native_->SetIcon(png);
}

bool CWindowWnd::IsWindowVisible() const {
  return native_ && native_->IsVisible();
}

bool CWindowWnd::IsIconic() const {
  return native_ && native_->IsMinimized();
}

bool CWindowWnd::IsZoomed() const {
  return native_ && native_->IsMaximized();
}

void CWindowWnd::EnableWindow(bool enable) {
  // An unchanged state returns early, so WM_ENABLE is sent only when the state flips.
  if (enabled_ == enable)
    return;
  enabled_ = enable;
  if (native_)
    native_->SetEnabled(enable);
  SendMessage(WM_ENABLE, enable ? 1 : 0, 0);
}

void CWindowWnd::SetTopmost(bool topmost) {
  if (native_)
    native_->SetTopmost(topmost);
}

void CWindowWnd::SetUrgent(bool urgent) {
  if (native_)
    native_->SetUrgent(urgent);
}

void CWindowWnd::SetForeground() {
  if (native_)
    native_->Activate();
}

LRESULT CWindowWnd::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  return HandleMessage(message, wparam, lparam);
}

LRESULT CWindowWnd::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProc(message, wparam, lparam);
}

LRESULT CWindowWnd::DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CLOSE:
      DestroyWindow();
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of the command are masked off before matching; unknown commands are
      // ignored.
      switch (wparam & 0xFFF0) {
        case SC_CLOSE:
          SendMessage(WM_CLOSE, 0, 0);
          return 0;
        case SC_MINIMIZE:
          if (native_)
            native_->Minimize();
          return 0;
        case SC_MAXIMIZE:
          if (native_)
            native_->Maximize();
          return 0;
        case SC_RESTORE:
          if (native_)
            native_->Restore();
          return 0;
        default:
          return 0;
      }
    case WM_NCHITTEST:
      return HTCLIENT;
    case WM_APP_EXIT:
      // The program's loop ends once its main window is done.
      PostQuitMessage(0);
      return 0;
    // SetForegroundWindow posts this message to a handle of another process; a minimised window is
    // restored before it is shown and activated.
    case WM_QEL_ACTIVATE:
      if (IsIconic() && native_)
        native_->Restore();
      ShowWindow(true, true);
      SetForeground();
      return 1;
    case WM_GETMINMAXINFO: {
      // A null lParam is ignored. Maximising fills the work area: the area 0,0,1920,1040 gives
      // position 0,0, size 1920x1040 and the same maximum track size.
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      if (info && native_) {
        RECT area = native_->GetWorkArea();
        info->ptMaxPosition = POINT{area.left, area.top};
        info->ptMaxSize = POINT{area.width(), area.height()};
        info->ptMaxTrackSize = info->ptMaxSize;
      }
      return 0;
    }
    default:
      return 0;
  }
}

LRESULT CWindowWnd::DeliverPointerDown(UINT message, WPARAM wparam, LPARAM lparam) {
  // The client point is turned into screen coordinates because the WM_NCHITTEST lParam here holds
  // screen coordinates.
  POINT screen = ClientToScreen(POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
  LRESULT hit = SendMessage(WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
  // The hit-test handler may have destroyed the window, and then native_ is gone, so nothing more
  // may touch it.
  if (!hwnd_)
    return 0;
  // A single press on the caption starts a backend move; a double click on the caption is
  // swallowed without a drag.
  if (hit == HTCAPTION) {
    if (message == WM_LBUTTONDOWN)
      native_->BeginMoveDrag(screen);
    return 0;
  }
  // The eight border zones from HTLEFT to HTBOTTOMRIGHT become the resize edge passed to the
  // backend.
  if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT) {
    if (message == WM_LBUTTONDOWN)
      native_->BeginResizeDrag(hit, screen);
    return 0;
  }
  return SendMessage(message, wparam, lparam);
}

LRESULT CWindowWnd::OnNativeMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  if (!hwnd_)
    return 0;
  // The key range from WM_KEYDOWN to WM_SYSKEYDOWN includes WM_CHAR and WM_KEYUP.
  bool is_input = (message >= WM_MOUSEMOVE && message <= WM_MOUSEWHEEL) ||
                  (message >= WM_KEYDOWN && message <= WM_SYSKEYDOWN);
  // A disabled window (the owner of a modal box) takes no input.
  if (is_input && !enabled_)
    return 0;
  // Only key messages reach TranslateInput, and a true result drops them.
  if (message >= WM_KEYDOWN && message <= WM_SYSKEYDOWN && TranslateInput(message, wparam, lparam))
    return 0;
  // Only presses and double clicks go through the hit test; every other message goes straight to
  // the window.
  if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK)
    return DeliverPointerDown(message, wparam, lparam);
  return SendMessage(message, wparam, lparam);
}

void CWindowWnd::OnNativePaint(cairo_t* cr, const RECT& dirty) {
  (void)cr;
  (void)dirty;
}

bool DestroyWindow(HWND hwnd) {
  CWindowWnd* window = CWindowWnd::FromHandle(hwnd);
  if (!window)
    return false;
  window->DestroyWindow();
  return true;
}

bool EnableWindow(HWND hwnd, bool enable) {
  CWindowWnd* window = CWindowWnd::FromHandle(hwnd);
  if (!window)
    return false;
  window->EnableWindow(enable);
  return true;
}

bool ShowWindow(HWND hwnd, bool show) {
  CWindowWnd* window = CWindowWnd::FromHandle(hwnd);
  if (!window)
    return false;
  // Showing a window also gives it focus; hiding it takes none.
  window->ShowWindow(show, show);
  return true;
}

bool SetForegroundWindow(HWND hwnd) {
  if (!IsLocalWindowHandle(hwnd))
    return PostMessage(hwnd, WM_QEL_ACTIVATE, 0, 0);
  CWindowWnd* window = CWindowWnd::FromHandle(hwnd);
  if (!window)
    return false;
  window->SetForeground();
  return true;
}

void ShowErrorBox(HWND owner, const std::string& text, const std::string& caption) {
  CWindowWnd* window = CWindowWnd::FromHandle(owner);
  // A handle that is no window of this process gives a box without a parent.
  CurrentBackend()->ShowMessageBox(window ? window->native() : nullptr, text, caption,
                                   MessageBoxIcon::kError);
}

std::string BrowseForFolder(HWND owner, const std::string& title) {
  CWindowWnd* window = CWindowWnd::FromHandle(owner);
  return CurrentBackend()->BrowseForFolder(window ? window->native() : nullptr, title);
}

bool GetClipboardText(std::string* text) {
  return CurrentBackend()->GetClipboardText(text);
}

bool SetClipboardText(const std::string& text) {
  return CurrentBackend()->SetClipboardText(text);
}
