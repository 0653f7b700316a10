// What the main window does when a package download or installation ends:
// the retry policy decides, the window shows what follows. These run on the
// engine's and the install threads; everything visible goes through the
// bridge to the UI thread.
#include <chrono>

#include "config/language_table.h"
#include "foundation/log.h"
#include "install/exit_codes.h"
#include "install/qel_mgr.h"
#include "install/running_processes.h"
#include "telemetry/window_telemetry.h"
#include "ui/disk_cleanup.h"
#include "ui/qel_wnd.h"

namespace {

constexpr int kAlreadyDownloaded = 1;

}  // namespace

// Returns true when the whole time has passed and false as soon as closing() holds, since wait_for
// with a predicate returns the predicate's value. Callers therefore treat false as "stop now",
// which is what lets every worker wait end when the window closes.
bool QelWnd::Sleep(int ms) {
  std::unique_lock<std::mutex> hold(wait_lock_);
  return !wake_.wait_for(hold, std::chrono::milliseconds(ms), [this] { return closing(); });
}

// Each progress report updates the progress model. In download-first mode it also tries to lock
// the install phase; that call returns at once until the install phase begins, and does its work
// only the first time after that.
void QelWnd::OnProgress(uint64_t total, uint64_t downloaded, int32_t count, int32_t active) {
  DownloadNumbers numbers;
  numbers.total_bytes = total;
  numbers.downloaded_bytes = downloaded;
  numbers.task_count = count;
  numbers.active_count = active;
  progress_.OnProgress(numbers, mgr_.runtime().download_process_config);
  if (mgr_.IsPrivacyMode())
    LockInstallPhase();
}

void QelWnd::OnFinished(const PackageTask& task, int code) {
  // Code 0 is a finished download with nothing to handle; after closing, no retry or box is
  // started.
  if (code == 0 || closing())
    return;
  if (code == kAlreadyDownloaded) {
    // Gives the install watch time to take the package, unless the window
    // closes meanwhile.
    for (int i = 0; i < 50; ++i) {
      if (!Sleep(100))
        break;
    }
    return;
  }
  PackageTask* package = mgr_.FindPackage(task.productId);
  if (!package)
    return;
  // The policy receives the package's retry counter by pointer and may advance it, so the count
  // belongs to the package found by id, not to the passed-in copy.
  RetryStep step =
      policy_.OnDownloadFinished(task.productId, task.type, code, &package->downRetries);
  // The disk-full box comes only when a save-folder change is asked for, moving to the freest disk
  // fails, and the copy is not in fork mode.
  if (step.changeSaveFolder && !mgr_.MoveToFreestDisk(package) && !mgr_.fork_mode())
    ShowDiskFullBox(package->saveFolder);
  OnDownloadFailed(*package, step);
}

void QelWnd::OnDownloadFailed(const PackageTask& task, const RetryStep& step) {
  if (!step.infoKey.empty())
    telemetry_.AddExtraInfo(step.infoKey, step.infoValue, false);
  switch (step.action) {
    case RetryAction::kExit:
      // Exit runs on the UI thread; the close type is captured by value, since the step is gone by
      // then.
      bridge_.Post([this, type = step.closeType] { Exit(type); });
      break;
    case RetryAction::kFinalFailure:
      OnFinalFailure(task, true);
      break;
    default:
      break;
  }
}

void QelWnd::ShowDiskFullBox(const std::string& save_folder) {
  telemetry_.ReportPop("error_full_disk");
  MessageBoxParams box;
  box.icon = kBoxIconWarning;
  box.title = language_.GetLangText("install_error");
  box.content = language_.GetLangText("not_enough_disk_space");
  box.primary_text = language_.GetLangText("clean_disk");
  box.show_close = true;
  box.style = 0;
  if (ShowBox(box) == kBoxPrimary) {
    telemetry_.ReportClick("error_full_disk", "clean_disk", 0);
    StartDiskCleanup(save_folder, PreInstallServices().disk_analyser, {});
  } else {
    telemetry_.ReportClick("error_full_disk", "install_error_close", 0);
  }
}

void QelWnd::OnInstall(const PackageTask& task, int code) {
  if (code == 0 || closing())
    return;
  PackageTask* package = mgr_.FindPackage(task.productId);
  if (!package)
    return;
  RetryStep step = policy_.OnInstallFinished(code, package->installRetries, package->mustInstall);
  switch (step.action) {
    case RetryAction::kRetry:
      if (!step.infoKey.empty())
        telemetry_.AddExtraInfo(step.infoKey, step.infoValue, false);
      CloseProductForRetry();
      // The divisor is kept at least 1, so a zero setting cannot divide by zero. For example,
      // delayMs 6000 with divisor 3 waits 2000 ms. The retry is queued only if that wait was not
      // cut short by closing.
      if (Sleep(step.delayMs / std::max(1, timings_.retry_delay_divisor)))
        policy_.QueueInstallRetry(task.productId, &package->installRetries);
      break;
    case RetryAction::kExit:
      bridge_.Post([this, type = step.closeType] { Exit(type); });
      break;
    case RetryAction::kSkip:
      LOG_WARN("[WARN] optional package [%d] failed to install, code=[%d].", task.productId, code);
      break;
    case RetryAction::kFinalFailure:
      OnFinalFailure(*package, false);
      break;
    default:
      break;
  }
}

void QelWnd::CloseProductForRetry() {
  // Ends the product's running copies without asking, until none is left.
  for (int round = 0; round < 20 && !closing(); ++round) {
    if (mgr_.CloseRunningCopies() == 0)
      return;
    Sleep(300);
  }
}

void QelWnd::OnFinalFailure(const PackageTask& task, bool download) {
  if (download) {
    DownloadReport report;
    report.type = PackageTypeText(task.type);
    report.state = "finish";
    report.error_code = task.downError;
    // The attempt count includes the first try, so 0 retries reports 1.
    report.times = task.downRetries + 1;
    report.duration = task.downEnd - task.downStart;
    report.thread = task.downloadThreads;
    report.buffer = task.bufferSize;
    telemetry_.ReportDownload(report);
  } else {
    InstallReport report;
    report.type = PackageTypeText(task.type);
    report.state = "finish";
    report.times = task.installRetries + 1;
    report.duration = task.installEnd - task.installStart;
    report.code = task.installResult;
    report.error_msg = GetInstallResultText(task.installResult);
    report.first_install = telemetry_.IsFirstInstall();
    telemetry_.ReportInstall(report);
  }
  // After the report, fork mode exits with the fork-failed type; otherwise the window comes back
  // centred on the error page.
  bridge_.Post([this] {
    if (mgr_.fork_mode()) {
      Exit(kCloseForkFailed);
      return;
    }
    RemoveTrayIcon();
    ShowWindow(true, true);
    CenterWindow();
    ShowErrorPage();
  });
}
