// The package list: the package architecture, the main product and the
// dependents.
#include <cstdlib>

#include "foundation/log.h"
#include "install/qel_mgr.h"
#include "machine/installed_products.h"
#include "net/remote_size.h"

namespace {

// The product configuration and a dependent item name these alike.
template <typename Source>
void CopyInstallNames(const Source& from, PackageTask* task) {
  task->productName = from.ProductName;
  task->exe = from.ProductExe;
  task->args = from.ProductArg;
  task->installArgs = from.ProductInstallArg;
  task->compatLayers = from.ProductInsCmple;
}

}  // namespace

// ChoosePackageBits runs first because it also sets DefaultInstallFolder. The product task is
// built before the dependents, so in a normal run it comes first in packages_.
void QelMgr::BuildProductAndDepentTask() {
  bool bits64 = ChoosePackageBits();
  // atoi gives 0 for an empty or non-numeric value. The product ID is then written back into the
  // config and used instead.
  int startup = std::atoi(config_.StartupProduct.c_str());
  if (startup == 0) {
    config_.StartupProduct = config_.ProductID;
    startup = std::atoi(config_.ProductID.c_str());
  }
  telemetry_->SetTrackPropertyInt("startupproduct", startup);
  BuildProductTask(bits64, startup);
  BuildDependentTasks(bits64, startup);
}

bool QelMgr::ChoosePackageBits() {
  // Each architecture counts as available when either the config URL or the runtime URL is
  // non-empty.
  bool x64 = !config_.Downurl_x64.Url.empty() || !runtime_.download_url_x64.empty();
  bool arm64 = !config_.Downurl_arm64.Url.empty() || !runtime_.download_url_arm64.empty();
  bool bits64 = false;
  // A 32-bit system always gets 32-bit packages. A 64-bit one needs an x64 URL on every dependent
  // (true with no dependents). On arm64, an x64 or an arm64 product URL is enough; elsewhere only
  // x64 counts. For example, an arm64 system with only an arm64 product URL and x64 URLs on all
  // dependents gets 64-bit packages.
  if (services_.arch.is_64bit_system) {
    bool dependents64 = true;
    for (const DependentItem& item : config_.dependents)
      dependents64 = dependents64 && !item.Url_Downx64.empty();
    bits64 = dependents64 && (services_.arch.is_arm64 ? x64 || arm64 : x64);
  }
  const char* bits = bits64 ? "64" : "32";
  LOG_INFO("[INFO] BuildProductAndDepentTask, bit=[%s] package.", bits);
  telemetry_->SetTrackProperty("downpackagebits", bits);
  config_.DefaultInstallFolder = bits64 ? program_files_.folder64 : program_files_.folder32;
  // A non-empty custom path overrides the folder chosen by bitness.
  std::string custom = GetCustomInstallPath();
  if (!custom.empty())
    config_.DefaultInstallFolder = custom;
  return bits64;
}

// In each branch the runtime URL is preferred. The config URL replaces it when the runtime one is
// empty or OnlyUseLocalUrl is exactly "1". Only the 32-bit branch sets expectedSize.
void QelMgr::ChooseProductUrl(bool bits64, PackageTask* task) {
  bool arm64 = !config_.Downurl_arm64.Url.empty() || !runtime_.download_url_arm64.empty();
  if (!bits64) {
    task->url = runtime_.download_url;
    task->md5List = runtime_.md5;
    task->historyMd5 = runtime_.history_md5_32;
    if (task->url.empty() || config_.Downurl.OnlyUseLocalUrl == "1") {
      LOG_INFO("[INFO] BuildProductAndDepentTask, use local x86 down url.");
      task->url = config_.Downurl.Url;
    }
    task->expectedSize = std::strtoll(runtime_.filesize.c_str(), nullptr, 10);
    return;
  }
  // The arm64 package is taken only on an arm64 system that has an arm64 URL. Every other 64-bit
  // case falls through to x64.
  if (services_.arch.is_arm64 && arm64) {
    task->url = runtime_.download_url_arm64;
    task->md5List = runtime_.md5_arm64;
    task->historyMd5 = runtime_.history_md5_arm64;
    if (task->url.empty() || config_.Downurl_arm64.OnlyUseLocalUrl == "1") {
      LOG_INFO("[INFO] BuildProductAndDepentTask, use local arm64 down url.");
      task->url = config_.Downurl_arm64.Url;
    }
    return;
  }
  task->url = runtime_.download_url_x64;
  task->md5List = runtime_.md5_64;
  task->historyMd5 = runtime_.history_md5_64;
  if (task->url.empty() || config_.Downurl_x64.OnlyUseLocalUrl == "1") {
    LOG_INFO("[INFO] BuildProductAndDepentTask, use local x64 down url.");
    task->url = config_.Downurl_x64.Url;
  }
  // With no x64 URL from either source, the x86 URLs are tried in the same order.
  if (!task->url.empty())
    return;
  LOG_WARN("[WARN] BuildProductAndDepentTask, x64 url empty, back to x86.");
  task->url = runtime_.download_url;
  if (task->url.empty()) {
    task->url = config_.Downurl.Url;
    LOG_WARN("[WARN] BuildProductAndDepentTask, use local x86 down url.");
  }
  // md5List becomes "md5,history32" while historyMd5 keeps the x64 value. When both 32-bit digests
  // are empty, the x64 list stays.
  if (!runtime_.md5.empty() || !runtime_.history_md5_32.empty())
    task->md5List = runtime_.md5 + "," + runtime_.history_md5_32;
}

// A function set in services_ takes the place of the network query.
int64_t QelMgr::RemoteSize(const std::string& url) const {
  if (services_.remote_size)
    return services_.remote_size(url);
  return ns_Drav::GetRemoteFileSize(services_.engine_context.tls, url, std::string());
}

void QelMgr::BuildProductTask(bool bits64, int startup) {
  PackageTask task;
  task.productId = std::atoi(config_.ProductID.c_str());
  task.type = PT_PRODUCT;
  ChooseProductUrl(bits64, &task);
  remote_size_ = RemoteSize(task.url);
  LOG_INFO("[INFO] query package size=[%llu] by domain_url.",
           static_cast<unsigned long long>(remote_size_.load()));
  QueryStrategy(&task);
  // A kept resumed temp file turns the free-space check off, even when the folder choice asked for
  // it.
  bool check_space = ChooseProductSaveFolder();
  if (KeepResumedTempFile(task.url))
    check_space = false;
  if (check_space)
    EnsureSaveFolderSpace();

  // Joins the history digests with a comma; for example, "a" and "b" give "a,b".
  task.md5List += "," + task.historyMd5;
  task.targetVersion = runtime_.version;
  task.saveFolder = config_.ConfigFolder;
  CopyInstallNames(config_, &task);
  task.sceneCode = config_.SceneCode;
  task.isStartupProduct = startup == task.productId;
  // In fork mode the product is still prepared (remote size, save folder) but is not queued.
  if (!services_.fork_mode)
    packages_.push_back(task);
}

void QelMgr::BuildDependentTasks(bool bits64, int startup) {
  for (const DependentItem& item : config_.dependents) {
    PackageTask task;
    task.productId = std::atoi(item.ProductID.c_str());
    task.type = PT_DEPENDENT;
    task.url = bits64 ? item.Url_Downx64 : item.Url_Down;
    const std::string& md5 = bits64 ? item.md5_64 : item.md5;
    task.historyMd5 = bits64 ? item.history_md5_64 : item.history_md5_32;
    // The comma goes in only when both are non-empty; for example, "a" and "" give "a".
    task.md5List = !md5.empty() && !task.historyMd5.empty() ? md5 + "," + task.historyMd5
                                                            : md5 + task.historyMd5;
    // Only the exact string "true" makes the package required.
    task.mustInstall = item.ForceInstall == "true";
    task.expectedSize = std::strtoll(item.filesize.c_str(), nullptr, 10);
    task.saveFolder = config_.ConfigFolder;
    CopyInstallNames(item, &task);
    task.isStartupProduct = startup == task.productId;
    // The installed check comes before the fork flag, so a skipped package never sets
    // has_fork_dependents_.
    if (task.productId == kLumoCenterProductId && IsLumoCenterInstalled()) {
      LOG_INFO("[INFO] already install lumo.");
      continue;
    }
    bool fork = item.ForkInstall == "1";
    if (fork)
      has_fork_dependents_ = true;
    // Fork dependents are queued only in fork-mode runs and the others only in normal runs.
    // has_fork_dependents_ records that a normal run left some out.
    if (fork == services_.fork_mode)
      packages_.push_back(task);
  }
}
