// The prerequisite runtime package and the fork install of the dependents
// marked ForkInstall.
#include "foundation/log.h"
#include "install/fork_install.h"
#include "install/qel_mgr.h"
#include "machine/system_info.h"
#include "platform/known_folders.h"

bool QelMgr::IsDotNetReady() {
  return ::IsDotNetReady(dotnet_min_version_, services_.runtime_check);
}

void QelMgr::AddDotNetTask() {
  // The fork copy installs the ForkInstall dependents only; the runtime is
  // the first copy's.
  if (dotnet_min_version_.empty() || services_.fork_mode)
    return;
  // An injected dotnet_missing check replaces IsDotNetReady when set, and the task is added only
  // when the runtime is missing.
  bool missing =
      services_.dotnet_missing ? services_.dotnet_missing(dotnet_min_version_) : !IsDotNetReady();
  if (!missing)
    return;
  PackageTask task;
  task.productId = kDotNetProductId;
  task.type = PT_DOTNET;
  task.productName = ".NET Framework";
  task.url = dotnet_url_;
  task.saveFolder = config_.ConfigFolder;
  packages_.push_back(task);
  telemetry_->SetTrackProperty("dotnetver", dotnet_min_version_);
}

bool QelMgr::HasForkCompanion() const {
  // True only when a dependent with the companion's product id is marked ForkInstall "1".
  for (const DependentItem& item : config_.dependents) {
    if (item.ProductID == std::to_string(kLumoCenterProductId) && item.ForkInstall == "1")
      return true;
  }
  return false;
}

bool QelMgr::ForkInstallDependent() {
  std::string lang;
  {
    std::lock_guard<std::mutex> hold(run_state_lock_);
    // Needs a pending fork install and a recorded consent, both read under run_state_lock_ along
    // with the language.
    if (!NeedsForkInstall() || run_state_->agree_ext_install.empty())
      return false;
    lang = run_state_->select_lang;
  }
  // Every completed download reports "all complete" again: one child only.
  if (fork_started_.exchange(true))
    return false;
  std::string version;
  // The child gets the first product package's version, or empty text when there is none.
  for (const PackageTask& task : packages_) {
    if (task.type == PT_PRODUCT) {
      version = task.packageVersion;
      break;
    }
  }
  std::string exe =
      services_.own_executable.empty() ? OwnExecutablePath() : services_.own_executable;
  ForkCommand command = BuildForkCommand(exe, lang, version, main_window_);
  LOG_INFO("[INFO] Fork install dependent: \n %s", command.text.c_str());
  return services_.start_fork ? services_.start_fork(command.argv) : StartForkChild(command.argv);
}

std::string QelMgr::WriteHostInfoFile() {
  HostInfo info;
  info.product_id = config_.ProductID;
  info.product_version = services_.host_version;
  info.own_version = GetOwnVersion();
  {
    std::lock_guard<std::mutex> hold(run_state_lock_);
    info.select_lang = run_state_->select_lang;
  }
  std::string folder =
      services_.host_info_folder.empty() ? GetPrivateTempFolder() : services_.host_info_folder;
  std::string text = HostInfoText(info);
  // The file goes to a timestamped path in the folder. The result is that path, or empty text when
  // no folder is known or the write fails.
  std::string path = folder.empty() ? std::string() : HostInfoPath(folder, GetTimestampText());
  LOG_INFO("[INFO] host info path=[%s]", path.c_str());
  LOG_INFO("[INFO] host info=[%s]", text.c_str());
  return !path.empty() && WriteHostInfo(path, text) ? path : std::string();
}
