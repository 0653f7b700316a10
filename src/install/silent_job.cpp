/*
 * Runs an install without a window. Run registers the job as the manager's notify handler. Start
 * prepares and starts the downloads, then Watch repeats install passes and feeds queued retries
 * back to the manager. The engine and install callbacks ask RetryPolicy what to do and call Fail,
 * whose first outcome wins over the code Watch returns. Pause and Wake share lock_ and wake_, so
 * Watch sleeps until a callback, a cancel or the timeout.
 */
#include "install/silent_job.h"

#include <algorithm>
#include <cstdio>

#include "engine/download_status.h"
#include "engine/progress_line.h"
#include "foundation/log.h"
#include "install/exit_codes.h"
#include "install/qel_mgr.h"
#include "telemetry/install_telemetry.h"

namespace {

constexpr int kDownloadCanceled = 13;
// The order matters for installing: the runtime, then the dependents, then the product.
constexpr int kPackageTypes[] = {PT_DOTNET, PT_DEPENDENT, PT_PRODUCT};

}  // namespace

SilentJob::SilentJob(QelMgr& mgr, IInstallTelemetry* telemetry, SilentJobOptions options)
    : mgr_(mgr), telemetry_(telemetry), options_(std::move(options)), policy_(mgr.fork_mode()) {}

int SilentJob::Run() {
  mgr_.SetNotifyHandler(this);
  // The handler is cleared before the outcome is read, so no callback can change it afterwards.
  int code = Start() ? Watch() : kSilentFailed;
  mgr_.SetNotifyHandler(nullptr);
  std::unique_lock<std::mutex> hold(lock_);
  // An outcome set by Fail replaces the returned code; for example, a failed Start gives
  // kSilentFailed, but a prior Fail(kSilentNotSupported) makes the result 4.
  if (outcome_ >= 0)
    code = outcome_;
  hold.unlock();
  ReportClose(code);
  if (code == kSilentOk) {
    LOG_INFO("[INFO] silent, installed.");
    fprintf(stderr, "installed\n");
  } else if (!reason_.empty()) {
    fprintf(stderr, "%s\n", reason_.c_str());
  }
  return code;
}

bool SilentJob::Start() {
  LOG_INFO("[INFO] silent, start, lang=[%s].", options_.language.c_str());
  mgr_.PrepareDown();
  mgr_.InitAnalytics();
  if (!mgr_.is_64bit_system() && mgr_.IsNotSupportX86()) {
    Fail(kSilentNotSupported, "this product cannot be installed on a 32-bit system");
    return false;
  }
  RunState& state = mgr_.run_state();
  if (state.install_path.empty())
    state.install_path = mgr_.GetDefaultInstallFolder();
  LOG_INFO("[INFO] silent, install path=[%s].", state.install_path.c_str());
  // A cancel during preparation ends here, before any download; Cancel has already recorded
  // kSilentCanceled.
  if (cancels_ > 0)
    return false;
  mgr_.BuildInstallPara(options_.language);
  for (int type : kPackageTypes)
    mgr_.StartDownTask(type);
  // Saved only after every package type has been started.
  mgr_.SaveRunState();
  if (options_.after_start)
    options_.after_start();
  return true;
}

// The window's close reasons: success, a final failure without a window
// (as in fork mode), an exit asked for while working (as from the tray),
// and no package for this system.
void SilentJob::ReportClose(int code) {
  if (!telemetry_)
    return;
  // Any code not listed, download and install failures included, reports close type 8.
  int closetype = 8;
  if (code == kSilentOk)
    closetype = 0;
  else if (code == kSilentCanceled)
    closetype = 1;
  else if (code == kSilentNotSupported)
    closetype = 12;
  telemetry_->SetTrackPropertyInt("closetype", closetype);
  telemetry_->SetTrackProperty("selectlang", options_.language);
  // The track event is sent only when there were packages to summarize.
  if (mgr_.FillTaskSummary())
    telemetry_->SendTrackEvent(mgr_.config().PrivacyPost == "1");
  telemetry_->StopAnalytics();
}

int SilentJob::Watch() {
  while (cancels_ == 0) {
    if (InstallPass()) {
      mgr_.run_state().DeleteRunConfig();
      // Installed packages are deleted only when IsDelInstaller is exactly "0".
      if (mgr_.config().IsDelInstaller == "0")
        mgr_.DeleteInstalledPackages();
      return kSilentOk;
    }
    {
      std::lock_guard<std::mutex> hold(lock_);
      // A failure recorded by a callback ends the watch with that code.
      if (outcome_ >= 0)
        return outcome_;
    }
    for (int id : policy_.TakeRetryList())
      mgr_.RetryDownTask(id);
    // The wait grows by 200 ms per retry from 1 s, capped at 5 s; for example, 3 retries wait 1600
    // ms. A Wake cuts it short.
    Pause(std::min(policy_.totalRetries() * 200 + 1000, 5000));
  }
  return kSilentCanceled;
}

// The packages in dependency order: the runtime, the dependents, the
// product; each type only once the one before it is finished.
bool SilentJob::InstallPass() {
  // A false from InstallTask stops the pass, so a later type never installs before an earlier one
  // is finished.
  for (int type : kPackageTypes) {
    if (cancels_ > 0 || !mgr_.InstallTask(type))
      return false;
  }
  return true;
}

void SilentJob::Cancel() {
  // Only the first request records the cancel outcome and stops the downloads; any later one calls
  // RequestStop.
  int count = ++cancels_;
  LOG_INFO("[INFO] silent, stop requested, count=[%d].", count);
  if (count == 1) {
    Fail(kSilentCanceled, "canceled; the next run resumes the download");
    mgr_.StopDownTasks();
  } else {
    mgr_.RequestStop();
  }
  // Ends Watch's pause so the loop sees the cancel.
  Wake();
}

void SilentJob::Fail(int exit_code, const std::string& reason) {
  std::lock_guard<std::mutex> hold(lock_);
  // Only the first outcome is kept; later failures are neither stored nor logged here.
  if (outcome_ >= 0)
    return;
  outcome_ = exit_code;
  reason_ = reason;
  LOG_ERROR("[ERROR] silent, %s, exit=[%d].", reason.c_str(), exit_code);
  woken_ = true;
  wake_.notify_all();
}

void SilentJob::OnFinished(const PackageTask& task, int code) {
  // A success, or any result after a cancel, only wakes Watch to try an install pass.
  if (code == 0 || cancels_ > 0)
    return Wake();
  PackageTask* package = mgr_.FindPackage(task.productId);
  if (!package)
    return;
  RetryStep step =
      policy_.OnDownloadFinished(task.productId, task.type, code, &package->downRetries);
  // Disk full: the package moves to the freest disk before its queued retry runs.
  if (step.changeSaveFolder)
    mgr_.MoveToFreestDisk(package);
  LOG_INFO("[INFO] silent, download ended, pid=[%d], status=[%d], retries=[%d].", task.productId,
           code, policy_.totalRetries());
  TakeRetryStep(task, step);
  if (step.action == RetryAction::kExit || step.action == RetryAction::kFinalFailure) {
    char reason[256];
    snprintf(reason, sizeof(reason), "download of package %d failed: status %d (%s)",
             task.productId, code, ns_Drav::DownloadErrorText(code));
    // A canceled download maps to kSilentCanceled; any other final failure maps to
    // kSilentDownloadFailed.
    Fail(code == kDownloadCanceled ? kSilentCanceled : kSilentDownloadFailed, reason);
  }
  Wake();
}

// Runs on the install thread, inside InstallTask: the delay of a retry is
// waited here, as the window's install thread does.
void SilentJob::OnInstall(const PackageTask& task, int code) {
  // Ends the progress line so this output starts on a line of its own.
  ClearProgressLine();
  if (code == 0) {
    LOG_INFO("[INFO] silent, installed, pid=[%d].", task.productId);
    fprintf(stderr, "installed %s\n", task.productName.c_str());
    return;
  }
  PackageTask* package = mgr_.FindPackage(task.productId);
  if (!package)
    return;
  RetryStep step = policy_.OnInstallFinished(code, task.installRetries, task.mustInstall);
  LOG_INFO("[INFO] silent, install ended, pid=[%d], code=[%d], retries=[%d].", task.productId, code,
           policy_.totalRetries());
  TakeRetryStep(task, step);
  if (step.action == RetryAction::kRetry) {
    // A running copy of the product would make the next attempt fail too.
    if (int ended = mgr_.CloseRunningCopies())
      LOG_INFO("[INFO] silent, ended [%d] running copies of the product.", ended);
    // A cancel during the delay drops the retry. A Wake from another callback ends the delay early
    // but still queues it.
    if (Pause(step.delayMs))
      policy_.QueueInstallRetry(task.productId, &package->installRetries);
  }
  if (step.action == RetryAction::kExit || step.action == RetryAction::kFinalFailure) {
    char reason[512];
    snprintf(reason, sizeof(reason), "installer of package %d failed: exit code %d (%s)",
             task.productId, code, GetInstallResultText(code).c_str());
    Fail(kSilentInstallFailed, reason);
  }
}

void SilentJob::TakeRetryStep(const PackageTask& task, const RetryStep& step) {
  AddInfo(step);
  switch (step.action) {
    case RetryAction::kRetry:
      LOG_INFO("[INFO] silent, retry, pid=[%d], delay=[%d].", task.productId, step.delayMs);
      break;
    case RetryAction::kSkip:
      LOG_WARN("[WARN] silent, optional package [%d] failed; going on.", task.productId);
      break;
    default:
      break;
  }
}

void SilentJob::AddInfo(const RetryStep& step) {
  if (telemetry_ && !step.infoKey.empty())
    telemetry_->AddExtraInfo(step.infoKey, step.infoValue, false);
}

// woken_ is reset after each wait, so one Wake ends one pause only. The return is false once a
// cancel has arrived.
bool SilentJob::Pause(int ms) {
  std::unique_lock<std::mutex> hold(lock_);
  wake_.wait_for(hold, std::chrono::milliseconds(ms), [this] { return woken_ || cancels_ > 0; });
  woken_ = false;
  return cancels_ == 0;
}

void SilentJob::Wake() {
  std::lock_guard<std::mutex> hold(lock_);
  woken_ = true;
  wake_.notify_all();
}

void SilentJob::OnProgress(uint64_t total, uint64_t downloaded, int32_t, int32_t) {
  if (!options_.show_progress)
    return;
  auto now = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> hold(lock_);
  // Lines are throttled to one per 200 ms, except the last one, when downloaded reaches total.
  if (line_shown_ && now - last_line_ < std::chrono::milliseconds(200) && downloaded < total)
    return;
  last_line_ = now;
  line_shown_ = true;
  int64_t speed = mgr_.TotalSpeed();
  std::string line = ProgressLine(static_cast<int64_t>(downloaded), static_cast<int64_t>(total),
                                  speed, options_.progress_columns);
  // The carriage return redraws the same line.
  fprintf(stderr, "\r%s", line.c_str());
  fflush(stderr);
}

void SilentJob::ClearProgressLine() {
  std::lock_guard<std::mutex> hold(lock_);
  // A newline is written only when a progress line is on screen.
  if (!line_shown_)
    return;
  line_shown_ = false;
  fprintf(stderr, "\n");
}
