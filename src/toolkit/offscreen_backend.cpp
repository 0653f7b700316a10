/*
 * Implements the backend without a display. CurrentBackend creates one process-wide backend
 * lazily. Edit children keep their text and call their owner's callbacks. Windows keep their state
 * in fields and turn synthetic input and size changes into the native messages their delegate
 * handles, and Render paints the frame into an image surface. Minimize, Maximize, Restore and a
 * resizing SetBounds report the new size through SendSize, so WM_SIZE always carries the current
 * bounds. The backend's tray record is shared with every icon it makes, so tests can read what was
 * added and removed after the icons are gone.
 */
#include "toolkit/offscreen_backend.h"

#include <cstdio>
#include <mutex>

#include "foundation/log.h"
#include "toolkit/frame_painter.h"
#include "toolkit/offscreen_web_view.h"
#include "toolkit/shadow.h"
#include "toolkit/window.h"

namespace {

// The screen an offscreen window lives on.
constexpr RECT kWorkArea{0, 0, 1280, 800};

// Guards g_backend, so the first CurrentBackend call from any thread creates a single backend and
// SetBackend can replace it.
std::mutex g_backend_lock;
std::unique_ptr<Backend> g_backend;

}  // namespace

// With no backend set, the offscreen one is made on first use. The returned pointer stays valid
// only until SetBackend replaces the backend and destroys the old one.
Backend* CurrentBackend() {
  std::lock_guard<std::mutex> hold(g_backend_lock);
  if (!g_backend)
    g_backend = std::make_unique<OffscreenBackend>();
  return g_backend.get();
}

void SetBackend(std::unique_ptr<Backend> backend) {
  std::lock_guard<std::mutex> hold(g_backend_lock);
  g_backend = std::move(backend);
}

// A read-only child ignores typing entirely, so on_text_changed does not fire. SetText, unlike
// Type, never fires it.
void OffscreenChild::Type(const std::string& text) {
  if (read_only_)
    return;
  text_ = text;
  if (on_text_changed)
    on_text_changed();
}

void OffscreenChild::PressEnter() {
  if (on_activate)
    on_activate();
}

// The focus flag is cleared before on_focus_out runs, so the handler already sees the child
// unfocused.
void OffscreenChild::Blur() {
  focused_ = false;
  if (on_focus_out)
    on_focus_out();
}

// Hiding leaves active_ as it was; only showing with activate sets it.
void OffscreenWindow::Show(bool show, bool activate) {
  visible_ = show;
  if (show && activate)
    active_ = true;
}

void OffscreenWindow::SetBounds(const RECT& rect) {
  // Compares against the old bounds before storing the new ones. WM_MOVE goes out only when the
  // origin changed, and WM_SIZE only when the width or height did. For example, going from
  // (0,0,100,50) to (10,0,110,50) sends WM_MOVE alone.
  bool moved = rect.left != bounds_.left || rect.top != bounds_.top;
  bool sized = rect.width() != bounds_.width() || rect.height() != bounds_.height();
  bounds_ = rect;
  if (moved)
    delegate_->OnNativeMessage(WM_MOVE, 0, MAKELPARAM(rect.left, rect.top));
  if (sized)
    SendSize(SIZE_RESTORED);
}

// The width and height come from bounds_, so callers must store the new bounds before calling
// this.
void OffscreenWindow::SendSize(WPARAM kind) {
  delegate_->OnNativeMessage(WM_SIZE, kind, MAKELPARAM(bounds_.width(), bounds_.height()));
}

// Minimizing keeps bounds_ and maximized_, so WM_SIZE reports the current size with
// SIZE_MINIMIZED.
void OffscreenWindow::Minimize() {
  if (minimized_)
    return;
  minimized_ = true;
  SendSize(SIZE_MINIMIZED);
}

void OffscreenWindow::Maximize() {
  if (maximized_)
    return;
  minimized_ = false;
  maximized_ = true;
  // The bounds from before maximizing are kept for Restore, and the window takes the whole 1280 by
  // 800 work area.
  restore_bounds_ = bounds_;
  bounds_ = kWorkArea;
  SendSize(SIZE_MAXIMIZED);
}

// Restoring from a plain minimize leaves the bounds alone. From maximized, even when minimized
// afterwards, it puts restore_bounds_ back before sending WM_SIZE.
void OffscreenWindow::Restore() {
  if (!minimized_ && !maximized_)
    return;
  minimized_ = false;
  if (maximized_) {
    maximized_ = false;
    bounds_ = restore_bounds_;
  }
  SendSize(SIZE_RESTORED);
}

RECT OffscreenWindow::GetWorkArea() const {
  return kWorkArea;
}

// Web views are not remembered in last_child_; only entry and text-view children are.
std::unique_ptr<NativeChild> OffscreenWindow::CreateChild(NativeChildKind kind) {
  if (kind == NativeChildKind::kWebView)
    return std::make_unique<OffscreenWebView>();
  auto child = std::make_unique<OffscreenChild>(kind);
  last_child_ = child.get();
  return child;
}

// The shadow counts only when the delegate has one, it has been drawn, and CShadowUI::ShouldShow
// accepts the window's visible, minimized and maximized state.
bool OffscreenWindow::ShadowShown() const {
  const CShadowUI* shadow = delegate_->GetShadow();
  return shadow && shadow->IsDrawn() && CShadowUI::ShouldShow(visible_, minimized_, maximized_);
}

RECT OffscreenWindow::FrameMargins() const {
  return ::FrameMargins(delegate_, ShadowShown());
}

// The surface holds the client area plus the frame margins in device pixels. At scale 2, a 100 by
// 50 client with 10-pixel margins on each side gives a 240 by 140 surface. The device scale maps
// that back to logical units for PaintFrame.
cairo_surface_t* OffscreenWindow::Render() {
  RECT m = FrameMargins();
  int w = bounds_.width(), h = bounds_.height();
  cairo_surface_t* surface = cairo_image_surface_create(
      CAIRO_FORMAT_ARGB32, (w + m.left + m.right) * scale_, (h + m.top + m.bottom) * scale_);
  cairo_surface_set_device_scale(surface, scale_, scale_);
  cairo_t* cr = cairo_create(surface);
  PaintFrame(cr, delegate_, w, h, ShadowShown());
  cairo_destroy(cr);
  // Flushing makes what cairo drew visible to readers of the image data, such as WritePng.
  cairo_surface_flush(surface);
  return surface;
}

void OffscreenWindow::MouseMove(int x, int y) {
  delegate_->OnNativeMessage(WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
}

// wParam 1 is the held-left-button flag of a button-down message.
void OffscreenWindow::MouseDown(int x, int y) {
  delegate_->OnNativeMessage(WM_LBUTTONDOWN, 1, MAKELPARAM(x, y));
}

void OffscreenWindow::MouseUp(int x, int y) {
  delegate_->OnNativeMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

// A click is a move, a press and a release at one point, so the hover state is set before the
// press, as with a real pointer.
void OffscreenWindow::Click(int x, int y) {
  MouseMove(x, y);
  MouseDown(x, y);
  MouseUp(x, y);
}

// Alt turns the key into WM_SYSKEYDOWN. CPaintManagerUI treats that like WM_KEYDOWN, except that
// Tab does not move the focus.
void OffscreenWindow::KeyDown(WPARAM key, LPARAM data) {
  delegate_->OnNativeMessage((data & KEYDATA_ALT) ? WM_SYSKEYDOWN : WM_KEYDOWN, key, data);
}

void OffscreenWindow::SystemClose() {
  delegate_->OnNativeMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
}

// The popup flag is ignored. Each window takes the backend's scale when it is created, and later
// SetScale calls on the backend do not change it.
std::unique_ptr<NativeWindow> OffscreenBackend::CreateNativeWindow(NativeWindowDelegate* delegate,
                                                                   bool) {
  auto window = std::make_unique<OffscreenWindow>(delegate);
  window->SetScale(scale_);
  return window;
}

// Message boxes never block: each is recorded as "caption: text" for tests and echoed to stderr.
void OffscreenBackend::ShowMessageBox(NativeWindow*,
                                      const std::string& text,
                                      const std::string& caption,
                                      MessageBoxIcon) {
  message_boxes_.push_back(caption + ": " + text);
  fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

std::string OffscreenBackend::BrowseForFolder(NativeWindow*, const std::string&) {
  return folder_answer_;
}

// Before any SetClipboardText the clipboard is empty, and the call fails without touching `text`.
bool OffscreenBackend::GetClipboardText(std::string* text) {
  if (!has_clipboard_)
    return false;
  *text = clipboard_;
  return true;
}

bool OffscreenBackend::SetClipboardText(const std::string& text) {
  clipboard_ = text;
  has_clipboard_ = true;
  return true;
}

// Without a notification area no icon is made, and the caller gets null.
std::unique_ptr<NativeTrayIcon> OffscreenBackend::AddTrayIcon(const TrayIconSetup& setup) {
  if (!tray_available_)
    return nullptr;
  return std::make_unique<OffscreenTrayIcon>(setup, tray_);
}

// dynamic_cast yields null when the window's native object belongs to another backend.
OffscreenWindow* OffscreenWindowOf(const CWindowWnd* window) {
  return window ? dynamic_cast<OffscreenWindow*>(window->native()) : nullptr;
}

bool WritePng(cairo_surface_t* surface, const std::string& path) {
  if (cairo_surface_write_to_png(surface, path.c_str()) != CAIRO_STATUS_SUCCESS) {
    LOG_ERROR("[ERROR] WritePng, cannot write=[%s]", path.c_str());
    return false;
  }
  return true;
}
