/*
 * Implements the start-up's IUiHost on the GTK-backed toolkit. It opens the display lazily, at
 * most once, and owns both the orchestrator and the main window built over it. It runs the
 * toolkit's message loop with a watcher thread that turns stop signals into the window's exit
 * message. The crash scene points at the orchestrator from ConstructMainWindow until
 * ReleaseWindow. Start-up calls InitThread, LoadSkin, ConstructMainWindow, CreateMainWindow,
 * RunMessageLoop and UninitThread in that order.
 */
#include "app/window_ui_host.h"

#include <atomic>
#include <thread>

#include "app/mgr_services.h"
#include "foundation/log.h"
#include "install/qel_mgr.h"
#include "platform/desktop_user.h"
#include "platform/resources.h"
#include "platform/signals.h"
#include "toolkit/gtk_backend.h"
#include "toolkit/message_loop.h"
#include "toolkit/remote_messages.h"
#include "toolkit/skin_archive.h"
#include "toolkit/window.h"
#include "toolkit/window_registry.h"
#include "ui/qel_wnd.h"
#include "ui/tray_icon.h"

namespace {

// Reads the desktop clipboard through the host, so the display is opened on the first read if no
// one has opened it yet.
class ToolkitClipboard : public IClipboard {
 public:
  explicit ToolkitClipboard(WindowUiHost& host) : host_(host) {}
  bool GetText(std::string* text) override;

 private:
  WindowUiHost& host_;
};

}  // namespace

WindowUiHost::WindowUiHost(ServiceClient& service, InstallerTelemetry& telemetry, CrashScene& crash)
    : service_(service), telemetry_(telemetry), crash_(crash) {}

WindowUiHost::~WindowUiHost() {
  ReleaseWindow();
}

// The window goes first because it holds a reference to the orchestrator; the crash pointer is
// cleared before the orchestrator is destroyed.
void WindowUiHost::ReleaseWindow() {
  window_.reset();
  crash_.mgr = nullptr;
  mgr_.reset();
}

// Cached: later calls return the first answer even if the environment changes. A display needs a
// non-empty DISPLAY or WAYLAND_DISPLAY and a GTK backend that starts.
bool WindowUiHost::OpenDisplay() {
  if (!display_tried_) {
    display_tried_ = true;
    std::vector<std::string> environment = OwnEnvironment();
    bool session = !EnvironmentValue(environment, "DISPLAY").empty() ||
                   !EnvironmentValue(environment, "WAYLAND_DISPLAY").empty();
    display_ = session && UseGtkBackend();
  }
  return display_;
}

bool WindowUiHost::InitThread(int* error) {
  *error = 0;
  // Stop signals end the loop through the window, not by their default
  // action.
  BlockStopSignals();
  // Error code 1 stands for "no display", which RunWindow logs.
  if (!OpenDisplay()) {
    LOG_ERROR("[ERROR] no display to show the window on.");
    *error = 1;
    return false;
  }
  InitMessageLoop();
  StartMessageServer();
  return true;
}

void WindowUiHost::UninitThread() {
  // The window and the orchestrator end with the loop, before the last
  // lines of the log.
  ReleaseWindow();
  StopMessageServer();
}

void WindowUiHost::ShowErrorBox(const std::string& text, const std::string& title) {
  // Without a display the text goes to standard error as "Error: text".
  if (OpenDisplay())
    ::ShowErrorBox(0, text, title);
  else
    fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
}

void WindowUiHost::ActivateRunningInstance(const std::string& product_name) {
  // Looks first for a "QEL" window titled with the product name, then for any "QEL" window.
  HWND first = FindWindow("QEL", product_name.c_str());
  if (first == 0)
    first = FindWindow("QEL", nullptr);
  // The first copy brings its window back, from the tray or minimised.
  if (first != 0)
    PostMessage(first, WM_COMMAND, ID_TRAY_OPEN, 0);
}

void WindowUiHost::LoadSkin() {
  if (!LoadSkinFromOwnResources())
    LOG_ERROR("[ERROR] skin resource missing; windows show no content.");
}

bool WindowUiHost::ConstructMainWindow(InstallerState& state, LanguageTable& texts) {
  // The orchestrator must exist before the window, which takes it by reference.
  mgr_ = std::make_unique<QelMgr>(MakeMgrServices(state, service_, telemetry_));
  crash_.mgr = mgr_.get();
  window_ = std::make_unique<QelWnd>(*mgr_, texts, telemetry_);
  std::string icon;
  // The icon is optional; without the resource the window keeps the toolkit's default.
  if (ReadOwnResource("ICON/101", &icon) == ResourceStatus::kOk)
    window_->set_icon(icon);
  return true;
}

uint64_t WindowUiHost::CreateMainWindow(const std::string& title, bool hidden) {
  // Returns 0 when ConstructMainWindow has not built a window.
  return window_ ? window_->CreateMain(title, hidden) : 0;
}

void WindowUiHost::RunMessageLoop() {
  std::atomic<bool> done{false};
  // The handle is copied before the thread starts; with 0 a signal is consumed and nothing is
  // posted.
  HWND main = window_ ? window_->GetHWND() : 0;
  // SIGTERM or SIGINT: the window ends the run as its exit message does.
  std::thread watcher([&done, main] {
    while (!done) {
      if (WaitForStopSignalFor(200) != 0 && main != 0)
        PostMessage(main, WM_APP_EXIT, 0, 0);
    }
  });
  ::RunMessageLoop();
  done = true;
  watcher.join();
  // The loop may already have destroyed the window, so IsAlive prevents a second destroy.
  if (window_ && window_->IsAlive())
    window_->DestroyWindow();
}

IClipboard& WindowUiHost::clipboard() {
  // Created on first use and kept for the host's lifetime.
  if (!clipboard_)
    clipboard_ = std::make_unique<ToolkitClipboard>(*this);
  return *clipboard_;
}

bool ToolkitClipboard::GetText(std::string* text) {
  return host_.OpenDisplay() && GetClipboardText(text);
}
