// The engine's notifications, on its own thread.
#include "foundation/log.h"
#include "install/qel_mgr.h"
#include "machine/system_info.h"

// The package path is a plain concatenation, so saveFolder must end with a separator. For the
// product package only, the engine's temporary file name (path plus ".~P2S") is written to the
// run-state file under run_state_lock_. A resumed run later checks that file in
// KeepResumedTempFile.
void QelMgr::OnFileName(int id, const std::string& name) {
  PackageTask* task = FindPackage(id);
  if (!task)
    return;
  task->fileName = name;
  task->packagePath = task->saveFolder + name;
  if (task->type != PT_PRODUCT)
    return;
  std::lock_guard<std::mutex> hold(run_state_lock_);
  run_state_->tmp_package_path = task->packagePath + ".~P2S";
  run_state_->WriteRunConfig();
}

void QelMgr::OnFileSize(int id, int64_t total) {
  if (PackageTask* task = FindPackage(id))
    task->totalSize = total;
}

// NotifyProgress runs even when the id matches no package, so the totals are still pushed.
void QelMgr::OnProgress(int id, int64_t downloaded, int64_t total, int32_t speed) {
  if (PackageTask* task = FindPackage(id)) {
    task->downloaded = downloaded;
    task->totalSize = total;
    task->speed = speed;
  }
  NotifyProgress();
}

void QelMgr::OnDownloadSuccess(int id, int result) {
  PackageTask* task = FindPackage(id);
  if (task) {
    // The handler hears of the finish before downloaded, the end time and the package version are
    // filled in.
    if (QelNotifyHandler* handler = notify_)
      handler->OnFinished(*task, result);
    // totalSize is atomic, so its current value is loaded to mark the task fully downloaded.
    task->downloaded = task->totalSize.load();
    task->downEnd = Now();
    std::string version;
    GetFileVersionText(task->packagePath, &version);
    task->packageVersion = version;
    if (task->type == PT_DEPENDENT)
      telemetry_->SetDependentVersion(id, version);
    // Last: another download's thread that sees this one done goes on to
    // read its version and times (the fork copy takes the product's).
    task->downStatus = kStateDone;
  }
  // Equal sums alone do not say that every download has ended: a package
  // reports all its bytes before its digest is checked.
  if (!NotifyProgress() || !AllDownloaded())
    return;
  // Each finishing download can get this far, so ForkInstallDependent guards itself against
  // starting a second child.
  if (services_.fork_install)
    services_.fork_install();
  else
    ForkInstallDependent();
}

void QelMgr::OnDownloadFailed(int id, int error) {
  PackageTask* task = FindPackage(id);
  if (!task)
    return;
  task->downStatus = kStateFailed;
  task->downError = error;
  task->downEnd = Now();
  int code = error;
  // Required packages get an error report with the code shifted by 1000 (error 7 becomes 1007),
  // and the handler gets the raw error. Optional dependents fail quietly: the error goes to their
  // telemetry and the handler gets 0.
  if (task->type != PT_DEPENDENT || task->mustInstall) {
    CountErrorReport(error + 1000, false,
                     "pid=" + std::to_string(id) + ", download err=" + std::to_string(error));
  } else {
    telemetry_->SetDependentDownloadError(id, error);
    code = 0;
  }
  if (QelNotifyHandler* handler = notify_)
    handler->OnFinished(*task, code);
}

void QelMgr::OnRangeStarted(int, int, int, int64_t) {}

void QelMgr::OnDownloadStart(int id) {
  if (PackageTask* task = FindPackage(id)) {
    task->downStatus = kStateRunning;
    task->downStart = Now();
  }
}

void QelMgr::OnRangeIp(int, const std::string& ip) {
  telemetry_->CountHost(ip);
}

void QelMgr::OnRetry(int id, int value) {
  telemetry_->SetTrackPropertyInt("retrytips", value);
  int64_t now = Now();
  int64_t none = 0;
  // Succeeds only while the value is still 0, so first_retry_time_ keeps the time of the first
  // retry of any package.
  first_retry_time_.compare_exchange_strong(none, now);
  if (PackageTask* task = FindPackage(id)) {
    task->retryTime = now;
    task->retryValue = value;
  }
}

void QelMgr::OnAttemptEnd(int id, int, int) {
  if (PackageTask* task = FindPackage(id))
    task->attemptEndTime = Now();
}

void QelMgr::OnFileMd5(int id, const std::string& md5) {
  telemetry_->SetTrackProperty("downpackagemd5", md5);
  telemetry_->AddExtraInfo("filemd5_" + std::to_string(id), md5, true);
}

void QelMgr::OnMd5Match(int id) {
  telemetry_->AddExtraInfo("matchmd5_" + std::to_string(id), "1", false);
  // md5_matched_ is written on the engine's thread, so it is guarded by lock_.
  std::lock_guard<std::mutex> hold(lock_);
  md5_matched_[id] = 1;
}

void QelMgr::OnFileError(int id, int kind, int system_error) {
  telemetry_->AddExtraInfo("pkg_opt_failed_" + std::to_string(id),
                           std::to_string(kind) + "-" + std::to_string(system_error), true);
}

void QelMgr::OnPackageInfoFailed(int id, int error) {
  LOG_INFO("[INFO] get pkg info failed! task_id=[%d], err=[%d].", id, error);
  telemetry_->AddExtraInfo("get_pkg_info_failed_" + std::to_string(id), std::to_string(error),
                           false);
}

void QelMgr::OnDnsCacheCleared(int id, int error) {
  LOG_INFO("[INFO] clear dns cache, task_id=[%d], err=[%d].", id, error);
  telemetry_->AddExtraInfo("clear_dns_cache_" + std::to_string(id), std::to_string(error), false);
}

void QelMgr::OnDnsQueried(int, const std::string& domain, const std::string& addresses) {
  LOG_INFO("[INFO] query dns, domain=[%s], ips=[%s].", domain.c_str(), addresses.c_str());
  telemetry_->ReportDns(domain, addresses);
}

void QelMgr::OnPrepare(int id) {
  LOG_INFO("[INFO] prepare download, task_id=[%d].", id);
  PackageTask* task = FindPackage(id);
  // Reports "begin" only for a first attempt; a task with retries, or one already past
  // not-started, sends nothing.
  if (!task || task->downRetries != 0 || task->downStatus != kStateNotStarted)
    return;
  DownloadReport report = StrategyReport(*task);
  report.state = "begin";
  report.type = PackageTypeText(task->type);
  report.times = 1;
  telemetry_->ReportDownload(report);
}

void QelMgr::OnThreadConfig(int id, int threads, int buffer) {
  LOG_INFO("[INFO] download, task_id=[%d], thread=[%d], buffer=[%d].", id, threads, buffer);
  if (PackageTask* task = FindPackage(id)) {
    task->downloadThreads = threads;
    task->bufferSize = buffer;
  }
}

void QelMgr::OnResumed(int id, int64_t present) {
  LOG_INFO("[INFO] download resumed, task_id=[%d], present=[%lld].", id,
           static_cast<long long>(present));
}
