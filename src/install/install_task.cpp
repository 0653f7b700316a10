// Installing the downloaded packages of one type, in list order.
#include <cstdio>

#include "foundation/log.h"
#include "install/compat_layers.h"
#include "install/exit_codes.h"
#include "install/qel_mgr.h"
#include "machine/installed_products.h"
#include "platform/file_io.h"

namespace {

// (total / slices) bytes in MB with six decimals; empty unless both are
// above 0.
std::string ChunkSizeText(int64_t total, int32_t slices) {
  // The division is integer before the MB conversion, so 10485760 bytes in 4 slices gives 2621440
  // bytes and the text "2.500000".
  if (total <= 0 || slices <= 0)
    return {};
  char text[64];
  snprintf(text, sizeof(text), "%f", static_cast<double>(total / slices) / 1024 / 1024);
  return text;
}

}  // namespace

// Runs each downloaded, not yet started package of the given type in list order. Returns true only
// when every package of that type is finished, including those finished in earlier passes; a type
// with no packages gives true.
bool QelMgr::InstallTask(int type) {
  if (packages_.empty())
    return true;
  int count = 0;
  int finished = 0;
  for (PackageTask& task : packages_) {
    if (task.type != type)
      continue;
    ++count;
    bool run = task.downStatus == kStateDone && task.installStatus == kStateNotStarted;
    int passed = 0;
    if (run)
      passed = InstallPackage(&task);
    // Finished is counted for every task of the type, whether it ran in this pass or not.
    if (IsFinished(task))
      ++finished;
    if (!run)
      continue;
    LOG_INFO("[INFO] QelMgr InstallTask: %d, %d, %d, %d, %d", finished, type,
             task.mustInstall ? 1 : 0, task.downStatus.load(), task.installStatus.load());
    // Only packages started in this pass reach the handler, with the code after
    // JudgeFailedInstall's verdict.
    if (QelNotifyHandler* handler = notify_)
      handler->OnInstall(task, passed);
  }
  return finished == count;
}

bool QelMgr::IsFinished(const PackageTask& task) const {
  if (task.installStatus == kStateDone)
    return true;
  // An optional dependent that failed to download or install counts as finished; a required one
  // counts only once its install is done.
  return task.type == PT_DEPENDENT && !task.mustInstall &&
         (task.downStatus == kStateFailed || task.installStatus == kStateFailed);
}

void QelMgr::ReportInstallBegin(const PackageTask& task) {
  DownloadReport report = StrategyReport(task);
  report.state = "finish";
  // Times counts attempts, one more than the retries; speed is total bytes over the elapsed
  // download time, and 0 when no time elapsed.
  report.times = task.downRetries + 1;
  int64_t duration = task.downEnd - task.downStart;
  report.duration = duration;
  report.speed = duration > 0 ? task.totalSize / duration : 0;
  report.thread = task.downloadThreads;
  report.buffer = task.bufferSize;
  report.chunk_size = ChunkSizeText(task.totalSize, task.sliceCount);
  telemetry_->ReportDownload(report);
  InstallReport install;
  install.type = PackageTypeText(task.type);
  install.state = "begin";
  install.times = 1;
  install.error_msg = GetInstallResultText(0);
  install.first_install = telemetry_->IsFirstInstall();
  telemetry_->ReportInstall(install);
  telemetry_->ReportPop("installing");
}

int QelMgr::InstallPackage(PackageTask* task) {
  LOG_INFO("[INFO] QelMgr InstallTask pid: %d", task->productId);
  // The begin reports are sent only for the first attempt, not for retries.
  if (task->installRetries == 0)
    ReportInstallBegin(*task);
  task->installStart = Now();
  // Marked running before the installer starts, so other threads reading the status see it as in
  // progress.
  task->installStatus = kStateRunning;
  if (!task->compatLayers.empty())
    SetCompatLayers(task->compatLayers, task->packagePath);
  int result = RunPackage(task);
  task->installResult = result;
  LOG_INFO("[INFO] QelMgr InstallTask res: %d", result);
  task->installEnd = Now();
  int passed = result;
  // A nonzero result may still end as done when JudgeFailedInstall accepts it; passed then becomes
  // 0, while installResult keeps the raw code.
  if (result == 0)
    task->installStatus = kStateDone;
  else
    passed = JudgeFailedInstall(task, result);
  if (task->installStatus == kStateDone) {
    InstallReport report;
    report.type = PackageTypeText(task->type);
    report.state = "finish";
    report.times = task->installRetries + 1;
    int64_t duration = task->installEnd - task->installStart;
    report.duration = duration;
    report.speed = duration > 0 ? task->totalSize / duration : 0;
    report.code = passed;
    report.error_msg = GetInstallResultText(passed);
    report.first_install = telemetry_->IsFirstInstall();
    telemetry_->ReportInstall(report);
  } else {
    // Failure codes are offset by 2000, so the -1 of a refused package is counted as 1999.
    CountErrorReport(
        result + 2000, true,
        "pid=" + std::to_string(task->productId) + ", install err=" + std::to_string(result));
  }
  return passed;
}

int QelMgr::RunPackage(PackageTask* task) {
  std::string refused = RefusedReason(task->productId);
  if (!refused.empty()) {
    LOG_ERROR("[ERROR] QelMgr InstallTask, pid=[%d] not run: %s.", task->productId,
              refused.c_str());
    // A refused package never starts its installer and gets -1.
    return -1;
  }
  int64_t size = task->totalSize;
  return RunExe(task->packagePath, task->installArgv, task->installParams, false,
                size > 0 ? size : -1, task->md5List);
}

int QelMgr::JudgeFailedInstall(PackageTask* task, int result) {
  int id = task->productId;
  telemetry_->AddExtraInfo("install_err_" + std::to_string(id), std::to_string(result), false);
  int passed = result;
  // The status stays failed unless a case below promotes it; the package deletion at the end runs
  // in either case.
  task->installStatus = kStateFailed;
  InstalledProducts installed(config_.ProductBrand, services_.related_ids);
  // A .NET package whose retry count is above 1 is accepted as done despite the error.
  if (id == kDotNetProductId && task->installRetries > 1) {
    task->installStatus = kStateDone;
    passed = 0;
  } else if (installed.IsProductInstalled(id)) {
    // The server's target version is preferred over the package's own file version; with both
    // empty, no installed version can match and the failure stands.
    std::string target = task->targetVersion.empty() ? task->packageVersion : task->targetVersion;
    std::vector<std::string> versions = installed.GetAllProductInstalledVersions(id);
    for (const std::string& version : versions) {
      if (!target.empty() && VersionMatches(version, target)) {
        LOG_WARN(
            "[WARN] QelMgr InstallTask, product [%d] found matching version [%s] for target "
            "[%s] despite error code [%d]. Treating as success.",
            id, version.c_str(), target.c_str(), result);
        task->installStatus = kStateDone;
        passed = 0;
        break;
      }
    }
    if (task->installStatus != kStateDone) {
      LOG_WARN(
          "[WARN] QelMgr InstallTask, product [%d] has [%d] installed version(s) but none "
          "matches target [%s], error code [%d]. Treating as failed.",
          id, static_cast<int>(versions.size()), target.c_str(), result);
    }
  }
  // An unverified package is fetched afresh by the next retry.
  if (!IsMd5Matched(id) && !task->packagePath.empty())
    DeleteFile(task->packagePath);
  return passed;
}
