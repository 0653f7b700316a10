// The command line of every package's installer.
#include <cinttypes>
#include <cstdio>

#include "foundation/log.h"
#include "install/installer_command.h"
#include "install/qel_mgr.h"
#include "platform/known_folders.h"

namespace {

// InstallPath + brand + "/" + name + "/"; the brand level is left out when
// there is no brand.
std::string ProductFolder(const std::string& install_path,
                          const std::string& brand,
                          const std::string& name) {
  // No separator is added before the brand, so callers pass a path already ending in '/'; "/opt/"
  // with brand "Acme" and name "Tool" gives "/opt/Acme/Tool/".
  return install_path + (brand.empty() ? std::string() : brand + "/") + name + "/";
}

// Why the names a package is installed under cannot be used; empty when
// they can.
std::string UnsafeNames(const std::string& brand, const PackageTask& task) {
  // Checks run in order and the first failure wins; an empty brand is allowed because
  // ProductFolder drops that level.
  if (!brand.empty() && !IsSafeName(brand))
    return "product brand [" + brand + "] is not a plain folder name";
  // PT_DOTNET packages skip the name and executable checks, since BuildPackagePara gives them no
  // install folder.
  if (task.type != PT_DOTNET && !IsSafeName(task.productName))
    return "product name [" + task.productName + "] is not a plain folder name";
  if (task.type != PT_DOTNET && !task.exe.empty() && !IsSafeRelativePath(task.exe))
    return "executable [" + task.exe + "] is not a relative path";
  return {};
}

}  // namespace

// An empty result means the package may run; RunPackage consults this before starting an
// installer, and BuildPackagePara writes refused_ under the same lock.
std::string QelMgr::RefusedReason(int product_id) {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = refused_.find(product_id);
  return it == refused_.end() ? std::string() : it->second;
}

void QelMgr::BuildInstallPara(const std::string& language) {
  std::string install_path;
  {
    // The shared install path gets its trailing '/' in place, so later readers of run_state_ see
    // the same form; an empty path stays empty.
    std::lock_guard<std::mutex> hold(run_state_lock_);
    std::string& path = run_state_->install_path;
    if (!path.empty() && path.back() != '/')
      path += '/';
    install_path = path;
  }
  const std::string& brand = config_.ProductBrand;
  std::string product_folder = ProductFolder(install_path, brand, config_.ProductName);
  std::string startup_folder;
  // If several dependents are marked as the startup product, the last one in the list decides the
  // folder; with none, startup_folder stays empty.
  for (const PackageTask& task : packages_) {
    if (task.type == PT_DEPENDENT && task.isStartupProduct)
      startup_folder = ProductFolder(install_path, brand, task.productName);
  }
  for (PackageTask& task : packages_)
    BuildPackagePara(&task, language, product_folder, startup_folder);
}

void QelMgr::BuildPackagePara(PackageTask* task,
                              const std::string& language,
                              const std::string& product_folder,
                              const std::string& startup_folder) {
  char window[24];
  // The window handle is written in uppercase hex without a prefix, so 0x1A2B becomes "1A2B".
  snprintf(window, sizeof(window), "%" PRIX64, static_cast<uint64_t>(main_window_));
  std::string id = std::to_string(task->productId);
  std::string log_file = GetPrivateTempFolder() + "QEL-" + id + ".log";
  // Name problems are found first and kept apart from ok, which only records values the command
  // builder rejected.
  std::string refused = UnsafeNames(config_.ProductBrand, *task);
  InstallerCommand cmd;
  bool ok = true;
  cmd.Add("/VERYSILENT");
  cmd.Add("/NOPAGE");
  if (task->type == PT_DOTNET) {
    LOG_INFO("[INFO] BuildInstallPara, common.");
    // .NET installers get only the two silent switches, the logged text ends with a blank, and
    // they get no install folder.
    cmd.EndWithBlank();
    task->installFolder.clear();
  } else if (task->type == PT_DEPENDENT) {
    LOG_INFO("[INFO] BuildInstallPara dependent startup=[%d].", task->isStartupProduct ? 1 : 0);
    // The && chain stops at the first rejected value and leaves the later switches out; such a
    // package is refused below.
    ok = cmd.AddValue("/LANG=", language) && cmd.AddQuoted("/LOG=", log_file) &&
         cmd.AddValue("/QELWIN=", window) && cmd.AddValue("/PID=", id);
    if (task->isStartupProduct) {
      task->installFolder = startup_folder;
      task->exePath = task->installFolder + task->exe;
      // For the startup dependent the folder appears twice: as its own element after
      // "/installpath:", and again in "/DIR=".
      cmd.Add("/installpath:");
      ok = ok && cmd.AddQuoted("", startup_folder) && cmd.AddQuoted("/DIR=", startup_folder);
    }
    if (!task->installArgs.empty()) {
      LOG_INFO("[INFO] BuildInstallPara dependent arg.");
      telemetry_->SetTrackProperty("token", task->installArgs);
      cmd.AddSplit("/TOKEN_PRODUCTINSTALL_ARG=" + task->installArgs);
    }
    if (services_.fork_mode && task->productId == kLumoCenterProductId) {
      cmd.Add("/NOTRUN");
      // A host_info_file callback, when set, supplies the path instead of the file being written
      // here.
      std::string info =
          services_.host_info_file ? services_.host_info_file() : WriteHostInfoFile();
      ok = ok && cmd.AddQuoted("/HOSTINFOPATH=", info);
    }
  } else {
    LOG_INFO("[INFO] BuildInstallPara, product startup=[%d].", task->isStartupProduct ? 1 : 0);
    // Only the startup product goes into the product folder; other products share the startup
    // dependent's folder, which is empty when there is none.
    task->installFolder = task->isStartupProduct ? product_folder : startup_folder;
    telemetry_->SetInstallerLogPath(log_file);
    task->exePath = task->installFolder + task->exe;
    cmd.Add("/SUPPRESSMSGBOXES");
    ok = cmd.AddValue("/LANG=", language) && cmd.AddQuoted("/LOG=", log_file) &&
         cmd.AddQuoted("/installpath:", task->installFolder) &&
         cmd.AddQuoted("/DIR=", task->installFolder) && cmd.AddValue("/QELWIN=", window) &&
         cmd.AddValue("/PID=", id);
    if (ok && !task->sceneCode.empty())
      ok = cmd.AddValue("/SCENE_CODE=", task->sceneCode);
    if (IsPrivacyMode())
      cmd.Add("/POP_PRIVACY");
    if (!task->installArgs.empty()) {
      LOG_INFO("[INFO] BuildInstallPara product arg.");
      telemetry_->SetTrackProperty("token", task->installArgs);
      cmd.AddSplit("/TOKEN_PRODUCTINSTALL_ARG=" + task->installArgs);
    }
    // Unlike the dependent branch, this switch is added whether or not fork mode is on.
    if (task->productId == kLumoCenterProductId)
      cmd.Add("/NOTRUN");
    if (ok && !config_.ClipboardValue.empty())
      ok = cmd.AddWhole(config_.ClipboardValue);
  }
  // A name problem takes precedence over this generic value message.
  if (refused.empty() && !ok)
    refused = "a folder or value holds a quote or a control character";
  // The command is stored even when refused, so the log can show it; RunPackage blocks it through
  // refused_.
  task->installParams = cmd.text();
  task->installArgv = cmd.argv();
  std::lock_guard<std::mutex> hold(lock_);
  // A successful rebuild clears any earlier refusal for the same product id.
  if (refused.empty()) {
    refused_.erase(task->productId);
  } else {
    LOG_ERROR("[ERROR] BuildInstallPara, pid=[%d] cannot be installed: %s.", task->productId,
              refused.c_str());
    refused_[task->productId] = refused;
  }
}
