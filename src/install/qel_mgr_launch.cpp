// Starting the product and the companion, and opening the follow-up pages
// in the desktop user's browser.
#include <chrono>
#include <cstdlib>
#include <thread>

#include "foundation/base64.h"
#include "foundation/json_object.h"
#include "foundation/log.h"
#include "install/installer_command.h"
#include "install/launch_result.h"
#include "install/page_urls.h"
#include "install/qel_mgr.h"
#include "install/running_processes.h"
#include "machine/installed_products.h"
#include "machine/system_info.h"
#include "net/curl_text.h"

namespace {

// Pause in milliseconds before the install page opens, used only when at least one jump page was
// opened.
constexpr int kJumpToInstallPageMs = 280;

// The own version with all four parts; the fixed one when the executable
// carries none.
std::string OwnVersionForPages() {
  std::string version = GetOwnVersion();
  return version.empty() ? "4.5.14" : version;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so inserted text is never matched again; e.g.
  // "x_cbs_down_cbs_down" becomes "x_retry_retry".
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

PackageTask* QelMgr::FindStartupPackage() {
  // atoi turns empty or non-numeric config text into 0, and FindPackage then decides whether such
  // a package exists.
  return FindPackage(std::atoi(config_.StartupProduct.c_str()));
}

int QelMgr::Launch(const std::vector<std::string>& argv, const std::string& folder, bool opener) {
  DesktopLaunch launch{argv, folder};
  // An injected launch service, when set, replaces the desktop-user launch. The opener flag only
  // affects how LaunchCodeOfError maps the error.
  DesktopLaunchResult result =
      services_.launch ? services_.launch(launch) : LaunchForDesktopUser(launch);
  return LaunchCodeOfError(result.error, opener);
}

void QelMgr::RecordStart(int code) {
  telemetry_->SetTrackPropertyInt64("prodstarttime", Now());
  telemetry_->SetTrackPropertyInt("prodstartcode", code);
}

bool QelMgr::StartupProduct() {
  PackageTask* task = FindStartupPackage();
  if (!task)
    return false;
  std::string params = task->args;
  // argv holds the executable, then the arguments split by Windows command-line rules. The privacy
  // link is appended to both argv and params, but params is used only for the log and for choosing
  // the working folder.
  std::vector<std::string> argv{task->exePath};
  for (std::string& arg : SplitWindowsCommandLine(task->args))
    argv.push_back(std::move(arg));
  if (IsPrivacyMode()) {
    std::string link = GetPrivacyModeParams();
    if (!link.empty()) {
      params = params.empty() ? link : params + " " + link;
      argv.push_back(link);
    }
    LOG_INFO("[INFO] StartupProduct, privacymode, params=[%s]", params.c_str());
  }
  // Without arguments the product starts in its own folder.
  std::string folder = params.empty() ? task->installFolder : std::string();
  int code = Launch(argv, folder, false);
  LOG_INFO("[INFO] startup ret=[%d]:\n product=[%s] \n arg=[%s] \n dir=[%s]", code,
           task->exePath.c_str(), params.c_str(), folder.c_str());
  {
    // The run state is also written from the engine's thread, so the status change takes
    // run_state_lock_.
    std::lock_guard<std::mutex> hold(run_state_lock_);
    run_state_->status = std::string(1, '0');  // GCC 12 warns wrongly on "0"
  }
  RecordStart(code);
  telemetry_->ReportStartProduct(code, LaunchResultText(code));
  return LaunchSucceeded(code);
}

// Wraps trackId and pid in a fixed client action, Base64-encodes the whole text and prefixes the
// hvapplaunch scheme.
std::string QelMgr::GetPrivacyModeParams() {
  std::string track_id = ClientSign();
  const std::string& pid = config_.ProductID;
  // The writer escapes both values; the rest is fixed text in a fixed order.
  CJsonObject data;
  data.AddMember("trackId", track_id);
  data.AddMember("pid", pid);
  std::string raw = "{\"client_actions\":[{\"action\":\"goto\",\"data\":" + data.ToCompactText() +
                    ",\"id\":\"\",\"module\":\"global\",\"StartUpArgs\":\"pop_privacy\"}]}";
  std::string encoded = "hvapplaunch://" + Base64Encode(raw);
  LOG_INFO(
      "[INFO] GetPrivacyModeParams, trackId=[%s], pid=[%s], raw params=[%s], encoded "
      "params=[%s]",
      track_id.c_str(), pid.c_str(), raw.c_str(), encoded.c_str());
  return encoded;
}

std::string QelMgr::GetStartupProductName() const {
  // The first package flagged isStartupProduct decides: a product gives the config's product name
  // and a dependent gives its own name. A flagged package of any other type is skipped and the
  // search goes on.
  for (const PackageTask& task : packages_) {
    if (!task.isStartupProduct)
      continue;
    if (task.type == PT_PRODUCT) {
      LOG_INFO("[INFO] GetStartupProductName, found startup PT_PRODUCT, use main product=[%s].",
               config_.ProductName.c_str());
      return config_.ProductName;
    }
    if (task.type == PT_DEPENDENT) {
      LOG_INFO(
          "[INFO] GetStartupProductName, found startup PT_DEPENDENT, use dependent "
          "product=[%s].",
          task.productName.c_str());
      return task.productName;
    }
  }
  LOG_INFO("[INFO] GetStartupProductName, no startup product found, use default=[%s].",
           config_.ProductName.c_str());
  return config_.ProductName;
}

void QelMgr::StartLumoCenter() {
  std::string path =
      services_.lumo_center_path ? services_.lumo_center_path() : GetLumoCenterPath();
  const std::string arg = "-startmodel:floatmode";
  int code = Launch({path, arg}, std::string(), false);
  LOG_INFO("[INFO] startup lumo ret=[%d]:\n product=[%s] \n arg=[%s]", code, path.c_str(),
           arg.c_str());
  RecordStart(code);
}

std::string QelMgr::GetProductVersionForPages() const {
  // In fork mode the dependent's version is used, otherwise the product's. Only the first package
  // of that type is checked, and an empty version falls back to the server runtime version.
  int type = services_.fork_mode ? PT_DEPENDENT : PT_PRODUCT;
  for (const PackageTask& task : packages_) {
    if (task.type == type) {
      if (!task.packageVersion.empty())
        return task.packageVersion;
      break;
    }
  }
  return runtime_.version;
}

bool QelMgr::OpenInstallPage() {
  // One query, with each value escaped, is added to every jump URL and to the install page.
  std::string query = "client_sign=" + EscapeUrlValue(ClientSign()) +
                      "&m_nProductID=" + EscapeUrlValue(config_.ProductID) +
                      "&installtime=" + std::to_string(static_cast<uint64_t>(Now())) +
                      "&product_version=" + EscapeUrlValue(GetProductVersionForPages()) +
                      "&qel_version=" + EscapeUrlValue(OwnVersionForPages()) +
                      "&scene_code=" + EscapeUrlValue(config_.SceneCode);
  // The server's jump list wins over the config's. It is split on ';' with empty items skipped, so
  // "a;;b" opens a and then b.
  std::string jumps = runtime_.Url_Jump.empty() ? config_.Url_Jump : runtime_.Url_Jump;
  bool jumped = false;
  size_t begin = 0;
  while (begin < jumps.size()) {
    size_t end = jumps.find(';', begin);
    if (end == std::string::npos)
      end = jumps.size();
    std::string item = jumps.substr(begin, end - begin);
    begin = end + 1;
    if (item.empty())
      continue;
    if (IsValidUrl(item)) {
      OpenUrl(WithQuery(TrimBlanks(item), query), false);
      jumped = true;
    } else {
      LOG_WARN("[WARN] jump url=[%s] is invalid.", item.c_str());
    }
  }
  // Returns false when no valid install page exists, even if jump pages were opened.
  const std::string& page = install_page_url_;
  if (page.empty())
    return false;
  if (!IsValidUrl(page)) {
    LOG_WARN("[WARN] thanks url=[%s] is invalid.", page.c_str());
    return false;
  }
  if (jumped) {
    if (services_.pause)
      services_.pause(kJumpToInstallPageMs);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(kJumpToInstallPageMs));
  }
  telemetry_->ReportEvent("downloader_web", "page", "thank_you_page");
  return OpenUrl(WithQuery(TrimBlanks(page), query), true);
}

bool QelMgr::OpenPackagePage() {
  PackageTask* task = FindStartupPackage();
  // Having no startup package counts as success.
  if (!task)
    return true;
  telemetry_->SetTrackProperty("browserdown", "1");
  telemetry_->ReportEvent("downloader_web", "page", "package_page");
  // Every "cbs_down" in the package URL becomes "retry" before it is opened.
  return OpenUrl(ReplaceAll(task->url, "cbs_down", "retry"), false);
}

bool QelMgr::OpenHelpPage() {
  std::string url =
      runtime_.install_error_url.empty() ? config_.InstallErrorUrl : runtime_.install_error_url;
  // The server's help URL wins; the result is false when both URLs are empty.
  return !url.empty() && OpenUrl(url, false);
}

std::string QelMgr::GetEulaUrl() const {
  return runtime_.user_agreement_url.empty() ? config_.UserAgreementUrl
                                             : runtime_.user_agreement_url;
}

std::string QelMgr::GetPrivacyUrl() const {
  return runtime_.privacy_agreement_url.empty() ? config_.PrivacyAgreementUrl
                                                : runtime_.privacy_agreement_url;
}

std::string QelMgr::GetProductTitle() const {
  return runtime_.name.empty() ? config_.ProductName : runtime_.name;
}

bool QelMgr::OpenUrl(const std::string& url, bool is_install_page) {
  // Only web addresses reach a browser: anything else could be a file, a
  // local program or an option to the opener.
  if (!IsValidUrl(url)) {
    LOG_WARN("[WARN] open url=[%s] is invalid.", url.c_str());
    return false;
  }
  std::string address = TrimBlanks(url);
  // A preferred browser is launched directly. Otherwise xdg-open is used, with the opener flag set
  // for error mapping.
  std::string browser = FindPreferredBrowser();
  int code;
  if (!browser.empty()) {
    code = Launch({browser, address}, std::string(), false);
    LOG_INFO("[INFO] priority browser open url=[%s], ret=[%d].", address.c_str(), code);
  } else {
    code = Launch({"xdg-open", address}, std::string(), true);
    LOG_INFO("[INFO] browser open url=[%s], ret=[%d].", address.c_str(), code);
  }
  // Only the install page records its open time and result code in telemetry.
  if (is_install_page) {
    telemetry_->SetTrackPropertyInt64("installpageopentime", Now());
    telemetry_->SetTrackPropertyInt("installpageopencode", code);
  }
  return LaunchSucceeded(code);
}

std::string QelMgr::InstalledExecutable() const {
  InstalledProducts installed(config_.ProductBrand, services_.related_ids);
  int id = std::atoi(config_.ProductID.c_str());
  std::string path = installed.GetInstalledName(id);
  // The installed name is preferred, with the installed path as the fallback.
  return path.empty() ? installed.GetInstalledPath(id) : path;
}

std::string QelMgr::InstalledVersion() const {
  InstalledProducts installed(config_.ProductBrand, services_.related_ids);
  return installed.GetInstalledVersion(std::atoi(config_.ProductID.c_str()));
}

int QelMgr::CloseRunningCopies() {
  // Nothing is closed when the config allows installing while the product runs. Otherwise the
  // result is the number of running copies found and terminated, or 0 when the installed
  // executable is unknown or the listing fails.
  if (config_.AllowRunTimeInstall == "1")
    return 0;
  std::string path = InstalledExecutable();
  RunningProcesses running;
  if (path.empty() || !GetRunningProcesses(path, &running))
    return 0;
  telemetry_->ReportPop("process_detected");
  TerminateAllRunningProcesses(running);
  return static_cast<int>(running.handles.size());
}
