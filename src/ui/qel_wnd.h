// The installer's main window: the start page (agreement, folder,
// language, Install), the progress page and the error page; the flows
// between them; the three worker threads (preparation, download, install
// watch) and the success ending. The orchestrator reports through the
// notify handler on its own threads; everything that changes what the user
// sees runs on the UI thread.
#ifndef QEL_UI_QEL_WND_H_
#define QEL_UI_QEL_WND_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "install/qel_notify_handler.h"
#include "install/retry_policy.h"
#include "ui/dialog_wnd.h"
#include "ui/message_box_wnd.h"
#include "ui/preinstall_checks.h"
#include "ui/progress_model.h"
#include "ui/ui_bridge.h"
#include "ui/web_browser_ex.h"

class CMaskWnd;
class LanguageTable;
class QelMgr;
class IWindowTelemetry;
class TrayIcon;
class CButtonUI;
class CCheckBoxUI;
class CComboUI;

// The window's own messages; other processes post some of them.
constexpr UINT WM_INSTALL_PROGRESS = WM_USER + 111;  // 0x046F, wParam percent
constexpr UINT WM_PREPARE_START = WM_APP + 100;
constexpr UINT WM_DOWNLOAD_START = WM_APP + 101;
constexpr UINT WM_INSTALL_SUCCESS = WM_APP + 102;
constexpr UINT WM_PREPARE_AND_DOWNLOAD = WM_APP + 103;
constexpr UINT WM_BANNER_SHOW = WM_APP + 104;
constexpr UINT WM_APPLY_FINISH = WM_APP + 106;
constexpr UINT WM_BANNER_LOAD = WM_APP + 109;

// Window timers.
constexpr uint64_t kProgressTimer = 1982;
constexpr uint64_t kLicenseTimer = 1988;
constexpr uint64_t kAttentionTimer = 1990;
constexpr uint64_t kProgressCheckTimer = 1998;  // while the cancel question is up

// The settings area's second row (the language), below the folder row.
constexpr int kLanguageRowHeight = 40;

// Close reasons of the track record.
enum CloseType : int {
  kCloseSuccess = 0,
  kCloseTrayExit = 1,
  kCloseOtherPage = 2,
  kCloseStartPage = 3,
  kCloseForkFailed = 8,
  kCloseErrorPage = 9,
  kCloseReportSent = 10,
  kCloseCanceled = 11,
  kCloseNotSupported = 12,
  kCloseLeftDownload = 13,  // download-first mode: the user left the download
};

// Delays the window waits for; tests shorten them.
struct WindowTimings {
  int install_watch_floor_ms = 1000;  // the watch's pause without retries
  int install_watch_step_ms = 200;    // added per retry spent
  int install_watch_cap_ms = 5000;
  int retry_delay_divisor = 1;    // install retry delays are divided by it
  int success_pause_ms = 1000;    // after the product started
  int running_recheck_ms = 2000;  // download-first: a product closed by hand
};

class QelWnd : public CDialogWnd,
               public QelNotifyHandler,
               public PreInstallHost,
               public IWebBrowserEventHandler {
 public:
  QelWnd(QelMgr& mgr, LanguageTable& language, IWindowTelemetry& telemetry);
  ~QelWnd() override;

  // What start-up does: creates the window centred, hidden in fork mode.
  HWND CreateMain(const std::string& title, bool hidden);
  // Brings the window to the front, back from the tray or minimised.
  void BringToFront();

  void set_timings(const WindowTimings& timings) { timings_ = timings; }
  // The application icon (PNG bytes) for the tray.
  void set_icon(std::string png) { icon_png_ = std::move(png); }

  // WindowImplBase.
  void InitWindow() override;
  void Notify(TNotifyUI& msg) override;
  void OnClick(TNotifyUI& msg) override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
  CControlUI* CreateControl(const char* pstrClass) override;

  // QelNotifyHandler (orchestrator threads).
  void OnFinished(const PackageTask& task, int code) override;
  void OnProgress(uint64_t total, uint64_t downloaded, int32_t count, int32_t active) override;
  void OnInstall(const PackageTask& task, int code) override;

  // IWebBrowserEventHandler: the banner's loads.
  void NavigateError(CWebBrowserExUI* browser, const std::string& url) override;
  void DocumentComplete(CWebBrowserExUI* browser, const std::string& url) override;

  // PreInstallHost (UI thread, or a worker through the bridge).
  int ShowBox(MessageBoxParams params) override;
  void OnInstallFolderChanged() override;
  void OpenInstallArea() override;
  void EnableTracking() override;

  // What tests read.
  enum class Page { kStart, kProgress, kError, kNone };
  Page VisiblePage() const;
  int window_height() const { return window_height_; }
  int panel_shown() const { return panel_shown_; }
  int total_retries() const { return policy_.totalRetries(); }
  bool closing() const { return bridge_.closing(); }
  int progress_shown() const { return progress_shown_.load(); }
  int install_percent() const { return install_percent_.load(); }
  bool download_thread_done() const { return download_thread_done_.load(); }
  TrayIcon* tray() const { return tray_.get(); }
  bool area_expanded() const { return area_expanded_; }

 protected:
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
  LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
  LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
  bool ResponseDefaultKeyEvent(WPARAM wParam) override;

 private:
  // qel_wnd.cpp: set-up and messages.
  // Runs a message box; `*slot` points at it while it is up.
  int RunBox(MessageBoxParams params, CMessageBoxWnd** slot);
  void ApplyTexts();
  void OnTimer(uint64_t id);
  void OnAttentionTick();
  void OnProgressTick();
  void OnCopyData(LPARAM lParam);
  void OnTrayNotify(WPARAM id, LPARAM mouse);
  void SetCloseType(int type);
  void Exit(int close_type);

  // qel_wnd_pages.cpp
  void ShowBeforePage();
  void ShowDownloadPage();
  void ShowErrorPage();
  void ShowExtendAera(int flag);
  int SettingsHeight() const;
  void LayoutSettingsArea();
  void ResizeHeight(int height);
  void setEditInstallFolder(const std::string& base);
  void FilterLanglist(const std::string& list);
  void LayoutAgreement();
  void ShowMask();
  void HideMask();
  bool UsesMask() const;
  void ToggleLicensePanel(int panel);
  bool IsVisible(const char* name) const;
  // The caption buttons of the window and of the mask: close only while
  // the user may still leave the download.
  void ApplyCaptionButtons();

  // qel_wnd_clicks.cpp
  void OnInstallClick();
  void StartInstall();
  bool AgreedOrAsked();
  void OnSelectDir();
  void OnSettingsClick();
  void OnAgreementLink(int panel);
  void OnLanguageSelected();
  void OnContactChanged();
  void OnSendReport();
  void ExecuteRunProduct();

  // qel_wnd_close.cpp
  void OnCloseButton();
  void OnSystemClose();
  void OnTrayExit();
  // "Are you sure?": false when the user keeps the window.
  bool ConfirmLeaving();
  int ShowRedeem();
  // The user chose to go on from a retention offer.
  void ContinueInstall();
  void StartApply(const std::string& email);
  void OnApplyFinish();
  void CloseQEL();
  void OnAppExit();
  void HideToTray();
  void RestoreFromTray();
  void RemoveTrayIcon();

  // qel_wnd_results.cpp
  void OnDownloadFailed(const PackageTask& task, const RetryStep& step);
  void OnFinalFailure(const PackageTask& task, bool download);
  void ShowDiskFullBox(const std::string& save_folder);
  void CloseProductForRetry();
  // Waits `ms` unless the window closes first; false when it closed.
  bool Sleep(int ms);

  // qel_wnd_privacy.cpp: download-first mode's install area and checks.
  void InitWindow_PrivacyMode();
  void InitDownloadPageControls_PrivacyMode();
  void showInstallArea_PrivacyMode(bool expanded);
  void OnInstallAreaClick(const std::string& name);
  void setEditInstallPathDownload(const std::string& base);
  void UpdateSpaceInfo_PrivacyPostpone();
  void OnChangePathDownload_PrivacyPostpone();
  void OnChangePathDownload_PrivacyMode();
  void LockInstallPhase();
  void Prepare_PrivacyMode();
  bool CheckAndHandleRunningProcess_PrivacyMode(const std::string& path, bool silent);
  void ShowInstallConfirmationDlg();
  bool IsInstallPhase() const { return progress_.IsInstallPhase(); }

  // qel_wnd_privacy_close.cpp
  void OnClose_PrivacyMode_Download();
  std::string CancelQuestion() const;
  void CancelDownload_PrivacyMode();
  void ProgressCheckTimerProc();
  void OnTrayExit_PrivacyMode();

  // qel_wnd_banner.cpp
  void InitWebPanels();
  void StartBannerEarly();
  void LoadBanner(const std::string& url);
  void SettleBanner();
  void ShowBanner();
  void OnBannerLoad();
  void OnBannerShow();

  // qel_wnd_threads.cpp
  void StartPrepareThread();
  void StartDownloadThread();
  void PrepareThread();
  void DownloadThread();
  void InstallThread();
  bool WaitForPrepare(int ms);
  // Serves the loop until `done` or `ms` passed; false when it timed out.
  bool ServeUntil(const std::function<bool()>& done, int ms);
  void OnInstallSuccess();
  void JoinWorkers();

  QelMgr& mgr_;
  LanguageTable& language_;
  IWindowTelemetry& telemetry_;
  WindowTimings timings_;
  UiBridge bridge_;
  RetryPolicy policy_;
  PreInstallChecks checks_;
  ProgressModel progress_;
  std::string icon_png_;
  std::unique_ptr<TrayIcon> tray_;
  std::unique_ptr<CMaskWnd> mask_;

  // UI thread.
  bool box_open_ = false;
  bool has_focus_ = false;
  bool waiting_for_prepare_ = false;
  bool app_exit_done_ = false;
  int window_height_ = 400;
  int panel_shown_ = 0;
  int blink_count_ = 0;
  int orig_width_ = 600;
  std::string initial_language_;
  std::string companion_text_;
  bool area_expanded_ = false;          // the install area's remembered state
  CMessageBoxWnd* open_box_ = nullptr;  // the message box that is up
  CMessageBoxWnd* cancel_box_ = nullptr;
  // The download thread went back to the start page (a resumed start whose
  // folder failed its check): it does nothing more and may be joined.
  bool download_gave_back_ = false;

  // Shared with the workers.
  std::atomic<bool> banner_ready_{false};
  std::atomic<bool> banner_absent_{false};
  std::atomic<bool> early_banner_started_{false};
  std::atomic<int> progress_shown_{0};
  std::atomic<int> install_percent_{0};
  std::atomic<bool> prepare_done_{false};
  std::atomic<bool> error_page_{false};
  std::atomic<bool> downloads_started_{false};
  std::atomic<bool> download_thread_done_{false};
  std::atomic<bool> path_dialog_open_{false};
  std::atomic<bool> install_phase_locked_{false};
  std::atomic<int32_t> apply_result_{0};
  std::mutex wait_lock_;
  std::condition_variable wake_;

  std::thread prepare_thread_, download_thread_, install_thread_, apply_thread_;
};

#endif  // QEL_UI_QEL_WND_H_
