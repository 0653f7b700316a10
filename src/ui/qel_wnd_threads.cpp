// The main window's workers: the preparation, the download start and the
// install watch, and the success ending they lead to. Workers reach the
// controls only through the bridge, and every wait ends when the window
// closes.
#include <algorithm>
#include <chrono>

#include "config/language_table.h"
#include "foundation/log.h"
#include "install/qel_mgr.h"
#include "telemetry/window_telemetry.h"
#include "toolkit/label.h"
#include "toolkit/message_loop.h"
#include "toolkit/progress.h"
#include "toolkit/window_registry.h"
#include "ui/qel_wnd.h"
#include "ui/web_browser_ex.h"

namespace {

// Wakes the UI thread's wait for a worker at its end.
constexpr uint64_t kServeWaitTimer = 1;

}  // namespace

void QelWnd::StartPrepareThread() {
  if (prepare_thread_.joinable())
    return;
  prepare_thread_ = std::thread([this] { PrepareThread(); });
}

void QelWnd::StartDownloadThread() {
  if (download_thread_.joinable()) {
    // Once more only after a resumed start went back to the start page; the
    // thread may not have ended yet when the person clicks Install there.
    if (!(download_thread_done_ || download_gave_back_) || downloads_started_)
      return;
    download_thread_.join();
  }
  download_gave_back_ = false;
  download_thread_done_ = false;
  download_thread_ = std::thread([this] {
    DownloadThread();
    download_thread_done_ = true;
    // Wakes a wait of the UI thread.
    bridge_.Post([] {});
  });
}

bool QelWnd::WaitForPrepare(int ms) {
  if (!prepare_thread_.joinable() || prepare_done_)
    return true;
  if (!IsUiThread()) {
    std::unique_lock<std::mutex> hold(wait_lock_);
    return wake_.wait_for(hold, std::chrono::milliseconds(ms),
                          [this] { return prepare_done_.load() || closing(); });
  }
  // The preparation reaches the controls through this thread: the wait
  // serves the loop.
  waiting_for_prepare_ = true;
  ServeUntil([this] { return prepare_done_.load(); }, ms);
  waiting_for_prepare_ = false;
  return prepare_done_;
}

bool QelWnd::ServeUntil(const std::function<bool()>& done, int ms) {
  // The worker's end or the timer wakes the loop.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  ::SetTimer(GetHWND(), kServeWaitTimer, static_cast<UINT>(ms));
  int code = 0;
  bool quit = RunNestedLoop(
      [&] { return done() || closing() || std::chrono::steady_clock::now() >= until; }, &code);
  ::KillTimer(GetHWND(), kServeWaitTimer);
  if (quit)
    PostQuitMessage(code);
  return done();
}

void QelWnd::PrepareThread() {
  mgr_.PrepareDown();
  // The fork copy works unseen for its host, which may be the product.
  if (mgr_.IsPrivacyMode() && !mgr_.fork_mode())
    Prepare_PrivacyMode();
  bridge_.Run([this] { FilterLanglist(mgr_.GetLanguageList()); });
  mgr_.InitAnalytics();
  if (!closing()) {
    bridge_.Run([this] {
      if (auto* license = FindControl<CWebBrowserExUI>("web_license"))
        license->Navigate(mgr_.GetLicensePageUrl());
      const std::string& path = mgr_.run_state().install_path;
      setEditInstallFolder(path.empty() ? mgr_.GetDefaultInstallFolder() : path);
    });
  }
  if (!mgr_.fork_mode() && mgr_.HasForkCompanion()) {
    std::string text = language_.GetLangText("Lbl_Install_Lumo");
    bridge_.Run([this, text] {
      companion_text_ = text;
      SetControlText("cbx_ext_install", text);
      SetControlVisible("cbx_ext_install", !text.empty());
      if (window_height_ == 440 + kLanguageRowHeight)
        ShowExtendAera(1);
    });
  }
  {
    std::lock_guard<std::mutex> hold(wait_lock_);
    prepare_done_ = true;
  }
  wake_.notify_all();
  // Wakes a wait of the UI thread.
  bridge_.Post([] {});
  if (!mgr_.is_64bit_system() && mgr_.IsNotSupportX86()) {
    telemetry_.ReportPop("error_32bit_incompatible");
    MessageBoxParams box;
    box.icon = kBoxIconWarning;
    box.title = language_.GetLangText("install_error");
    box.content = language_.GetLangText("not_support_x86");
    box.show_close = true;
    box.style = 0;
    ShowBox(box);
    telemetry_.ReportClick("error_32bit_incompatible", "close", 0);
    bridge_.Post([this] { Exit(kCloseNotSupported); });
  }
}

void QelWnd::DownloadThread() {
  telemetry_.SetTrackProperty("preinstalled", telemetry_.IsFirstInstall() ? "0" : "1");
  while (!prepare_done_) {
    if (closing())
      return;
    StartBannerEarly();
    WaitForPrepare(100);
  }
  bool resumed = mgr_.run_state().resumed();
  bool usable =
      !resumed || bridge_.Call<bool>([this] { return checks_.CheckInstallPath(); }, false);
  if (closing())
    return;
  if (!usable) {
    bridge_.Run([this] {
      ShowBeforePage();
      mgr_.run_state().DeleteRunConfig();
      download_gave_back_ = true;
    });
    return;
  }
  std::string language_name = bridge_.Call<std::string>(
      [this] {
        if (!mgr_.fork_mode() && mgr_.HasForkCompanion()) {
          auto* ext = FindControl<CCheckBoxUI>("cbx_ext_install");
          bool agreed = ext && ext->IsSelected();
          mgr_.run_state().agree_ext_install.assign(agreed ? 1 : 0, '1');
        }
        return mgr_.run_state().select_lang;
      },
      std::string());
  if (closing())
    return;
  if (!language_name.empty() && language_name != initial_language_) {
    mgr_.InitAnalytics();
    telemetry_.ReportEvent("language_changed", "", "");
  }
  const std::string& path = mgr_.run_state().install_path;
  std::string default_folder = mgr_.GetDefaultInstallFolder();
  if (path != default_folder && path != default_folder + "/")
    telemetry_.ReportEvent("installation_folder_changed", "", "");
  mgr_.BuildInstallPara(language_.GetLangCode(language_name));
  downloads_started_ = true;
  for (int kind = 0; kind <= 2; ++kind)
    mgr_.StartDownTask(kind);
  mgr_.SaveRunState();
  bridge_.Run([this] {
    ::SetTimer(GetHWND(), kProgressTimer, 1000);
    if (!install_thread_.joinable())
      install_thread_ = std::thread([this] { InstallThread(); });
  });
  SettleBanner();
}

void QelWnd::InstallThread() {
  while (!closing()) {
    if (error_page_)
      break;
    if (!mgr_.IsInstallAllowed() && (progress_.computed() >= 68 || progress_.shown() >= 88)) {
      Sleep(100);
      continue;
    }
    bool confirming = mgr_.IsPrivacyMode() && !mgr_.fork_mode() &&
                      mgr_.config().InstallationConfirmation == "1" && !mgr_.confirmation_done() &&
                      mgr_.IsInstallAllowed();
    if (confirming && !path_dialog_open_ && progress_.IsInstallPhase())
      ShowInstallConfirmationDlg();
    if (!path_dialog_open_ && mgr_.IsInstallAllowed() && mgr_.InstallTask(0) &&
        mgr_.InstallTask(1) && mgr_.InstallTask(2)) {
      if (closing())
        break;
      mgr_.run_state().DeleteRunConfig();
      PostMessage(WM_INSTALL_SUCCESS);
      break;
    }
    if (closing())
      break;
    for (int id : policy_.TakeRetryList())
      mgr_.RetryDownTask(id);
    int pause = std::min(
        policy_.totalRetries() * timings_.install_watch_step_ms + timings_.install_watch_floor_ms,
        timings_.install_watch_cap_ms);
    Sleep(pause);
  }
  bridge_.Post([this] { ::KillTimer(GetHWND(), kProgressTimer); });
}

void QelWnd::OnInstallSuccess() {
  if (mgr_.config().IsDelInstaller == "0")
    mgr_.DeleteInstalledPackages();
  if (mgr_.fork_mode()) {
    // The companion starts only from a copy left on its own: while the
    // installer that started it still has its window, that one runs the show.
    if (mgr_.HasForkCompanion() && ::GetWindowClassName(mgr_.host_window()) != "QEL")
      mgr_.StartLumoCenter();
    Exit(kCloseSuccess);
    return;
  }
  RemoveTrayIcon();
  if (auto* bar = FindControl<CProgressUI>("progress_download"))
    bar->SetValue(100);
  if (!mgr_.IsPrivacyMode()) {
    ExecuteRunProduct();
    return;
  }
  // The product opens where its deep link points; no final page.
  ShowWindow(false, false);
  HideMask();
  if (mgr_.StartupProduct())
    mgr_.OpenInstallPage();
  Exit(kCloseSuccess);
}

void QelWnd::JoinWorkers() {
  // Every worker polls the closing flag; an installer that still runs is
  // no longer waited for (the orchestrator was asked to stop).
  for (std::thread* worker :
       {&prepare_thread_, &download_thread_, &install_thread_, &apply_thread_}) {
    if (worker->joinable())
      worker->join();
  }
}
