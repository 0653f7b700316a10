/*
 * Builds and tears down the orchestrator and keeps the download bookkeeping that the engine's
 * callbacks share. The constructor fills in defaults for unset services, chooses the install
 * folder and registers itself with the engine. Lookups and sums walk packages_. Digest matches and
 * error-report counts sit in maps under lock_, and the run state is written under run_state_lock_.
 */
#include "install/qel_mgr.h"

#include "foundation/log.h"
#include "platform/clock.h"
#include "platform/file_io.h"

namespace {

QelMgrServices WithDefaults(QelMgrServices s) {
  const SaveFolderPlaces& p = s.places;
  // Places count as unset only when all three folders are empty. If any one folder is set, the
  // caller's places are kept as given.
  if (p.public_documents.empty() && p.exe_folder.empty() && p.temp_folder.empty())
    s.places = MachineSaveFolderPlaces();
  if (!s.now)
    s.now = [] { return UnixTimeSeconds(); };
  return s;
}

}  // namespace

QelMgr::QelMgr(QelMgrServices services)
    : services_(WithDefaults(std::move(services))),
      config_(services_.config),
      run_state_(services_.run_state ? services_.run_state : &own_run_state_),
      telemetry_(services_.telemetry ? services_.telemetry : &own_telemetry_),
      volumes_(services_.volumes ? services_.volumes : &own_volumes_),
      program_files_(GetProgramFilesFolders(services_.arch)) {
  // A configured folder is kept; otherwise the Program Files folder matching the system's width is
  // used.
  if (config_.DefaultInstallFolder.empty()) {
    config_.DefaultInstallFolder =
        services_.arch.is_64bit_system ? program_files_.folder64 : program_files_.folder32;
  }
  engine_ = std::move(services_.engine);
  if (!engine_)
    engine_ = std::make_unique<ns_Drav::DownloaderManager>(services_.engine_context);
  engine_->SetCallBack(this);
}

QelMgr::~QelMgr() {
  StopDownTasks();
  // The engine's threads call back into this object until it is gone.
  engine_.reset();
}

void QelMgr::StopDownTasks() {
  if (!engine_)
    return;
  for (const PackageTask& task : packages_)
    engine_->RemoveTask(task.productId);
}

int64_t QelMgr::Now() const {
  return services_.now();
}

SaveFolderRules QelMgr::Rules() const {
  return SaveFolderRules(*volumes_, services_.places);
}

PackageTask* QelMgr::FindPackage(int product_id) {
  for (PackageTask& task : packages_) {
    if (task.productId == product_id)
      return &task;
  }
  return nullptr;
}

bool QelMgr::AllDownloaded() const {
  for (const PackageTask& task : packages_) {
    if (task.downStatus != kStateDone)
      return false;
  }
  return true;
}

int64_t QelMgr::TotalSpeed() const {
  int64_t speed = 0;
  for (const PackageTask& task : packages_) {
    if (task.downStatus == kStateRunning)
      speed += task.speed;
  }
  return speed;
}

bool QelMgr::IsInstallAllowed() const {
  // Installing is blocked only while privacy mode is on and the confirmation is showing.
  return !IsPrivacyMode() || !confirmation_showing_;
}

bool QelMgr::IsMd5Matched(int product_id) {
  std::lock_guard<std::mutex> hold(lock_);
  return md5_matched_.count(product_id) != 0;
}

void QelMgr::CountErrorReport(int key, bool with_installer_log, const std::string& remark) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Only the first report for a key reaches telemetry; later reports just raise its count. The
    // report is sent outside the lock.
    if (++error_reports_[key] != 1)
      return;
  }
  telemetry_->AutoReportErrorLog(with_installer_log, remark);
}

void QelMgr::AddEngineTask(const PackageTask& task) {
  engine_->AddTask(task.url, task.saveFolder, std::string(), task.productId, task.targetVersion,
                   task.md5List, 0, task.strategyHit, task.sliceCount, task.concurrency);
}

void QelMgr::StartDownTask(int type) {
  if (!engine_) {
    LOG_ERROR("[ERROR] function interface is null.");
    return;
  }
  for (const PackageTask& task : packages_) {
    if (task.type != type)
      continue;
    LOG_INFO("[INFO] QelMgr StartDownTask: %d, %s, %s, %s", task.productId, task.saveFolder.c_str(),
             task.targetVersion.c_str(), task.md5List.c_str());
    AddEngineTask(task);
    telemetry_->CountUrl(task.url);
  }
  std::lock_guard<std::mutex> hold(run_state_lock_);
  run_state_->status = std::string(1, '1');  // GCC 12 warns wrongly on "1"
}

void QelMgr::SaveRunState() {
  std::lock_guard<std::mutex> hold(run_state_lock_);
  run_state_->WriteRunConfig();
}

void QelMgr::RetryDownTask(int product_id) {
  PackageTask* task = FindPackage(product_id);
  if (!task || !engine_)
    return;
  // A package whose digest already matched and whose file is still on disk is not downloaded
  // again. It is only reset to await installation.
  if (IsMd5Matched(product_id) && !task->packagePath.empty() && FileExists(task->packagePath)) {
    task->installStatus = kStateNotStarted;
    return;
  }
  // The digest list and the history digest are saved here and put back after ResetForDownload.
  std::string md5_list = task->md5List;
  std::string history = task->historyMd5;
  ResetForDownload(task);
  task->md5List = md5_list;
  task->historyMd5 = history;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // The old match is dropped, so the new download must match again before IsMd5Matched holds.
    md5_matched_.erase(product_id);
  }
  AddEngineTask(*task);
}

bool QelMgr::NotifyProgress() {
  uint64_t total = 0;
  uint64_t downloaded = 0;
  int32_t active = 0;
  for (const PackageTask& task : packages_) {
    int64_t t = task.totalSize;
    int64_t d = task.downloaded;
    // A package counts as active once both its size and its progress are positive.
    total += static_cast<uint64_t>(t);
    downloaded += static_cast<uint64_t>(d);
    if (t > 0 && d > 0)
      ++active;
  }
  // The handler is read from the atomic once, so it cannot change between the test and the call.
  if (QelNotifyHandler* handler = notify_)
    handler->OnProgress(total, downloaded, static_cast<int32_t>(packages_.size()), active);
  // True when every byte is in, for example 300 of 300. With no packages both sums are 0, so this
  // is true too.
  return total == downloaded;
}
