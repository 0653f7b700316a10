// Leaving the download in download-first mode: the retention offer first,
// then the cancel question, which follows the percentage and closes itself
// once the installation begins; the cancel; and the tray exit that lets the
// work finish hidden.
#include "config/language_table.h"
#include "foundation/log.h"
#include "install/qel_mgr.h"
#include "telemetry/window_telemetry.h"
#include "toolkit/label.h"
#include "ui/lang_format.h"
#include "ui/qel_wnd.h"

namespace {

constexpr UINT kProgressCheckPeriodMs = 500;
constexpr int kDownloadThreadWaitMs = 500;

}  // namespace

void QelWnd::OnClose_PrivacyMode_Download() {
  auto refuse = [this] {
    LOG_WARN(
        "[WARN] OnClose_PrivacyMode_Download, cannot close during installation, "
        "progress=[%d]",
        progress_.shown());
  };
  if (IsInstallPhase()) {
    refuse();
    return;
  }
  telemetry_.ReportClick("install_init", "close", 0);
  int rc = ShowRedeem();
  if (rc == 1)
    return;
  bool leave = rc == 2;
  if (rc == -1) {
    telemetry_.ReportPop("stop_downloading");
    MessageBoxParams box;
    box.icon = kBoxIconWarning;
    box.title = language_.GetLangText("cancel_title");
    box.content = CancelQuestion();
    box.primary_text = language_.GetLangText("continue_to_install");
    box.gray_text = language_.GetLangText("TrayMenuTxt");
    box.style = 2;
    ::SetTimer(GetHWND(), kProgressCheckTimer, kProgressCheckPeriodMs);
    leave = RunBox(std::move(box), &cancel_box_) == kBoxGray;
    ::KillTimer(GetHWND(), kProgressCheckTimer);
    if (!leave)
      telemetry_.ReportClick("stop_downloading", "stop_downloading_no", progress_.shown());
  }
  if (!leave)
    return;
  // The installation may have begun while the question was up.
  if (IsInstallPhase()) {
    refuse();
    return;
  }
  SetCloseType(kCloseLeftDownload);
  telemetry_.ReportClick("stop_downloading", "stop_downloading_yes", progress_.shown());
  CancelDownload_PrivacyMode();
}

std::string QelWnd::CancelQuestion() const {
  return FormatLangText(language_.GetLangText("cancel_download_in_progress"),
                        {ProgressModel::PercentText(progress_.percent_shown())});
}

void QelWnd::CancelDownload_PrivacyMode() {
  mgr_.StopDownTasks();
  ServeUntil([this] { return !download_thread_.joinable() || download_thread_done_.load(); },
             kDownloadThreadWaitMs);
  HideMask();
  ShowWindow(false, false);
  PostMessage(WM_APP_EXIT);
}

void QelWnd::ProgressCheckTimerProc() {
  if (!cancel_box_ || !cancel_box_->IsAlive()) {
    ::KillTimer(GetHWND(), kProgressCheckTimer);
    return;
  }
  if (CControlUI* text = cancel_box_->FindControl("edit_content"))
    text->SetText(CancelQuestion());
  if (IsInstallPhase()) {
    // The box answers "continue": an installation that began is not undone.
    ::KillTimer(GetHWND(), kProgressCheckTimer);
    cancel_box_->PostMessage(WM_CLOSE);
  }
}

void QelWnd::OnTrayExit_PrivacyMode() {
  RemoveTrayIcon();
  HideMask();
  ShowWindow(false, false);
  bool installing = false;
  if (prepare_done_) {
    for (const PackageTask& task : mgr_.packages())
      installing |= task.type == PT_PRODUCT && task.installStatus != kStateNotStarted;
  }
  telemetry_.ReportClick(installing ? "installing" : "downloading", "tray_exit", 0);
}
