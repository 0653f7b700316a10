// Where packages are saved, the space they need, and their removal once
// installed. The rules themselves are machine/save_folder's.
#include <cstdlib>

#include "foundation/log.h"
#include "foundation/path.h"
#include "install/installer_command.h"
#include "install/qel_mgr.h"
#include "install/running_processes.h"
#include "machine/installed_products.h"
#include "net/url_parts.h"
#include "platform/file_io.h"
#include "platform/file_system.h"
#include "platform/volumes.h"

// An empty brand is returned unchanged. A brand that fails IsSafeName is logged and replaced by
// empty text, so folder names leave it out.
std::string QelMgr::SafeBrand() const {
  const std::string& brand = config_.ProductBrand;
  if (brand.empty() || IsSafeName(brand))
    return brand;
  LOG_ERROR("[ERROR] unusable product brand=[%s], folders are made without it.", brand.c_str());
  return {};
}

std::string QelMgr::GetSaveFolder(const std::string& brand, bool use_max_free_disk) const {
  return Rules().GetSaveFolder(brand, use_max_free_disk);
}

std::string QelMgr::GetMaxFreeDiskFolder(const std::string& brand) const {
  return Rules().GetMaxFreeDiskFolder(brand);
}

// Moves only this task to the folder on the disk with the most free space. It returns false and
// leaves the task unchanged when no such folder is found.
bool QelMgr::MoveToFreestDisk(PackageTask* task) {
  std::string folder = GetMaxFreeDiskFolder(config_.ProductBrand);
  if (folder.empty())
    return false;
  LOG_INFO("[INFO] downloading, change save folder=[%s].", folder.c_str());
  task->saveFolder = folder;
  return true;
}

std::string QelMgr::ChooseStorageFolder(const std::string& brand) const {
  return Rules().ChooseStorageFolder(brand, config_.InstallerStorageDirectory,
                                     [this] { return InstallPathOrCustom(); });
}

std::string QelMgr::InstallPathOrCustom() const {
  return run_state_->install_path.empty() ? GetCustomInstallPath() : run_state_->install_path;
}

std::string QelMgr::GetCustomInstallPath() const {
  CustomInstallPathInputs in;
  in.server_path = runtime_.custom_install_path;
  in.local_path = config_.CustomInstallPath;
  in.brand = config_.ProductBrand;
  // Both lookups are lambdas, so InstalledProducts is built and the shell folder read only if
  // ::GetCustomInstallPath calls them.
  in.installed_path = [this] {
    InstalledProducts installed(config_.ProductBrand, services_.related_ids);
    return installed.GetInstalledPath(std::atoi(config_.ProductID.c_str()));
  };
  in.local_app_data = [] { return GetShellUserLocalAppData(); };
  return ::GetCustomInstallPath(in);
}

bool QelMgr::CheckInstallSpace(const std::string& folder, bool include_installation) const {
  return Rules().CheckInstallSpace(folder, include_installation, remote_size_,
                                   config_.ConfigFolder);
}

bool QelMgr::GetInstallSpace(const std::string& folder,
                             int64_t* required,
                             int64_t* available) const {
  // On failure *required is left untouched; otherwise *available holds the free bytes and
  // *required the rules' estimate for remote_size_.
  if (!volumes_->FreeBytes(folder, available))
    return false;
  *required = Rules().InstallSpaceEstimate(folder, remote_size_, config_.ConfigFolder);
  return true;
}

bool QelMgr::IsFolderWritable(const std::string& folder) const {
  // A folder not made yet is as writable as its nearest existing parent:
  // the installation makes the rest.
  std::string existing = WithoutTrailingSlash(folder);
  // Walks up to the nearest existing folder, e.g. "/opt/a/b" with only "/opt" present goes through
  // "/opt/a" to "/opt". The parent == existing check stops at a root whose parent is itself.
  while (!existing.empty() && !FileExists(existing)) {
    std::string parent = WithoutTrailingSlash(FolderOf(existing));
    if (parent == existing)
      break;
    existing = parent;
  }
  return volumes_->IsFolderWritable(
      WithTrailingSlash(existing.empty() ? std::string(1, '/') : existing), nullptr);
}

// A chosen storage folder becomes ConfigFolder and gives true. With no choice and remote_size_ of
// 0, the max-free-disk save folder is used and false is returned. With no choice and a non-zero
// size, nothing changes and true is returned.
bool QelMgr::ChooseProductSaveFolder() {
  std::string brand = SafeBrand();
  std::string folder = ChooseStorageFolder(brand);
  if (!folder.empty()) {
    config_.ConfigFolder = folder;
    return true;
  }
  if (remote_size_ == 0) {
    LOG_INFO("[INFO] save the package on the max free disk.");
    config_.ConfigFolder = GetSaveFolder(brand, true);
    return false;
  }
  return true;
}

bool QelMgr::KeepResumedTempFile(const std::string& url) {
  const std::string& temp = run_state_->tmp_package_path;
  if (!run_state_->resumed() || temp.empty())
    return false;
  // Only the engine's own temporary file of this package: anything else the
  // run-state file names is left alone.
  std::string name;
  int64_t size = 0;
  if (ns_Drav::FileNameFromUrl(url, &name) != ns_Drav::FileNameResult::kOk ||
      temp != config_.ConfigFolder + name + ".~P2S" || !PlainFileSize(temp, &size)) {
    LOG_WARN("[WARN] ignore temp package=[%s].", temp.c_str());
    return false;
  }
  // The temp file is kept only when it is at least the remote size: with a remote size of 100 MB,
  // a 100 MB file is kept and a 60 MB file is deleted with false returned.
  if (size >= remote_size_)
    return true;
  LOG_INFO("[INFO] delete old temp package.");
  DeleteFile(temp);
  return false;
}

void QelMgr::SetSaveFolderOfAll(const std::string& folder) {
  for (PackageTask& task : packages_)
    task.saveFolder = folder;
}

void QelMgr::EnsureSaveFolderSpace() {
  int64_t free = 0;
  // Free space that cannot be read counts as 0, so any positive remote_size_ triggers the search
  // for a disk with more room.
  if (!volumes_->FreeBytes(config_.ConfigFolder, &free))
    free = 0;
  if (remote_size_ > free) {
    LOG_WARN("[WARN] update save folder, dir=[%s], disk_free_size=[%lld]",
             config_.ConfigFolder.c_str(), static_cast<long long>(free));
    std::string folder = GetMaxFreeDiskFolder(SafeBrand());
    if (folder.empty())
      LOG_ERROR("[ERROR] update save folder, not enough disk space.");
    else
      config_.ConfigFolder = folder;
  }
  // Whatever the outcome above, every package is pointed at the resulting ConfigFolder.
  SetSaveFolderOfAll(config_.ConfigFolder);
}

void QelMgr::UpdateInstallerStorageFolder() {
  // Acts only for storage mode "3", which puts the download folder on the volume of the install
  // path. Each failure below logs and leaves ConfigFolder as it was.
  if (config_.InstallerStorageDirectory != "3")
    return;
  std::string path = InstallPathOrCustom();
  if (path.empty()) {
    LOG_WARN("[WARN] UpdateInstallerStorageFolder: install path empty, skip.");
    return;
  }
  // Paths shorter than three characters are skipped without a log.
  if (path.size() < 3)
    return;
  // Only absolute paths get a volume root; a relative path leaves root empty and is skipped.
  std::string root = path[0] == '/' ? VolumeRootOf(path, volumes_->FixedRoots()) : std::string();
  if (root.empty() || !IsFolder(root)) {
    LOG_WARN("[WARN] UpdateInstallerStorageFolder: disk=[%s] not exist, skip.",
             root.empty() ? path.c_str() : root.c_str());
    return;
  }
  std::string folder;
  if (!SaveFolderRules::MakeDownloadFolder(root, SafeBrand(), &folder)) {
    LOG_WARN("[WARN] UpdateInstallerStorageFolder: create folder=[%s] failed, skip.",
             folder.c_str());
  } else if (!volumes_->IsFolderWritable(folder, nullptr)) {
    LOG_WARN("[WARN] UpdateInstallerStorageFolder: folder=[%s] no write access, skip.",
             folder.c_str());
  } else if (folder == config_.ConfigFolder) {
    LOG_INFO("[INFO] UpdateInstallerStorageFolder: folder unchanged=[%s].", folder.c_str());
  } else {
    LOG_INFO("[INFO] UpdateInstallerStorageFolder: old=[%s], new=[%s].",
             config_.ConfigFolder.c_str(), folder.c_str());
    config_.ConfigFolder = folder;
    SetSaveFolderOfAll(folder);
  }
}

// Deletes only packages whose install is done and whose file still exists. A failed delete is
// logged with its error, and the loop goes on.
void QelMgr::DeleteInstalledPackages() {
  LOG_INFO("[INFO] DeleteInstalledPackages: cleanup installed packages for all modes.");
  for (const PackageTask& task : packages_) {
    if (task.installStatus != kStateDone || task.packagePath.empty() ||
        !FileExists(task.packagePath)) {
      continue;
    }
    int error = DeleteFile(task.packagePath);
    if (error == 0) {
      LOG_INFO("[INFO] Deleted package successfully: pid=[%d], type=[%d], path=[%s]",
               task.productId, task.type, task.packagePath.c_str());
    } else {
      LOG_WARN("[WARN] Failed to delete package: pid=[%d], type=[%d], path=[%s], error=[%d]",
               task.productId, task.type, task.packagePath.c_str(), error);
    }
  }
  LOG_INFO("[INFO] DeleteInstalledPackages: cleanup completed.");
}
