// The user interface of a normal run: the toolkit's display backend, the
// skin of the executable, the main window over the orchestrator, and the
// toolkit's message loop.
#ifndef QEL_APP_WINDOW_UI_HOST_H_
#define QEL_APP_WINDOW_UI_HOST_H_

#include <memory>

#include "app/crash_reporting.h"
#include "app/ui_host.h"
#include "config/clipboard.h"
#include "service/service_client.h"
#include "telemetry/installer_telemetry.h"

class QelMgr;
class QelWnd;

class WindowUiHost : public IUiHost {
 public:
  WindowUiHost(ServiceClient& service, InstallerTelemetry& telemetry, CrashScene& crash);
  ~WindowUiHost() override;

  bool HasDisplay() override { return OpenDisplay(); }
  bool InitThread(int* error) override;
  void UninitThread() override;
  void ShowErrorBox(const std::string& text, const std::string& title) override;
  void ActivateRunningInstance(const std::string& product_name) override;
  void LoadSkin() override;
  bool ConstructMainWindow(InstallerState& state, LanguageTable& texts) override;
  uint64_t CreateMainWindow(const std::string& title, bool hidden) override;
  void RunMessageLoop() override;

  // The desktop's clipboard, for the product configuration's clipboard rule.
  IClipboard& clipboard();
  // Opens the display once; false without one.
  bool OpenDisplay();

 private:
  // The window first: its workers use the orchestrator.
  void ReleaseWindow();

  ServiceClient& service_;
  InstallerTelemetry& telemetry_;
  CrashScene& crash_;
  bool display_tried_ = false;
  bool display_ = false;
  std::unique_ptr<IClipboard> clipboard_;
  std::unique_ptr<QelMgr> mgr_;
  std::unique_ptr<QelWnd> window_;
};

#endif  // QEL_APP_WINDOW_UI_HOST_H_
