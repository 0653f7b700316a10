// Preparation: the server's configuration, the choices made from it, and
// the package list.
#include <cstdlib>

#include "config/server_xml.h"
#include "foundation/log.h"
#include "install/qel_mgr.h"
#include "machine/client_sign.h"
#include "machine/installed_products.h"

namespace {

// Seconds used when the configured install time is missing or outside 120 to 600.
constexpr uint32_t kDefaultInstallTime = 240;

}  // namespace

std::string QelMgr::ClientSign() const {
  // An injected client_sign service, when set, replaces the machine's own sign.
  if (services_.client_sign)
    return services_.client_sign(config_.ProductBrand);
  return GetClientSign(config_.ProductBrand);
}

std::string QelMgr::GetBannerUrl() const {
  std::lock_guard<std::mutex> hold(banner_lock_);
  return banner_url_;
}

void QelMgr::PrepareDown() {
  // Order matters: the local banner is shown at once, then the server XML fills runtime_. Every
  // step after that reads runtime_, and the .NET choice must come before its task is added.
  LOG_INFO("[INFO] PrepareDown");
  if (!config_.BannerImg.empty()) {
    std::lock_guard<std::mutex> hold(banner_lock_);
    banner_url_ = config_.BannerImg;
    LOG_INFO("[INFO] PrepareDown, use local banner url immediately.");
  }
  if (services_.load_server_xml) {
    services_.load_server_xml(&config_, &runtime_);
  } else {
    ServerXmlServices xml;
    xml.arch = services_.arch;
    xml.telemetry = services_.config_telemetry;
    xml.client_sign = services_.client_sign;
    xml.tls = services_.engine_context.tls;
    LoadServerXml(&config_, &runtime_, xml);
  }
  telemetry_->QueryRetentionOffer({std::atoi(config_.ProductID.c_str()), runtime_.version,
                                   ClientSign(), QueryVersionText(GetOwnVersion())});
  ChooseDotNet();
  AddDotNetTask();
  // The server banner is used only when no local BannerImg was set above.
  if (std::lock_guard<std::mutex> hold(banner_lock_);
      banner_url_.empty() && !runtime_.banner_url.empty()) {
    banner_url_ = runtime_.banner_url;
    LOG_INFO("[INFO] PrepareDown, use server banner url.");
  }
  BuildProductAndDepentTask();
  ChooseInstallPageUrl();
  license_page_url_ = runtime_.oiap_url.empty() ? config_.Url_License : runtime_.oiap_url;
  language_list_ = runtime_.languages.empty() ? config_.Languages : runtime_.languages;
  ChooseInstallTime();
  CheckInstalledVersion();
}

void QelMgr::ChooseDotNet() {
  if (!runtime_.netfx_minver.empty() && !runtime_.netfxlite_url.empty()) {
    dotnet_min_version_ = runtime_.netfx_minver;
    dotnet_url_ = runtime_.netfxlite_url;
  } else if (!config_.Dotnetminver.empty() && !config_.Dotneturl.empty()) {
    dotnet_min_version_ = config_.Dotnetminver;
    dotnet_url_ = config_.Dotneturl;
  }
}

// The local URL is the default, and the server URL replaces it when OnlyUseLocalUrl is "0".
// Otherwise, if the server URL has "back_url=", its text up to and including the marker is kept
// and the local URL appended: "s?back_url=x" with local L gives "s?back_url=L". Without the marker
// the local URL stays.
void QelMgr::ChooseInstallPageUrl() {
  install_page_url_ = config_.Installurl.Url;
  const std::string& server = runtime_.install_url;
  if (server.empty())
    return;
  if (config_.Installurl.OnlyUseLocalUrl == "0") {
    install_page_url_ = server;
    return;
  }
  const std::string marker = "back_url=";
  size_t at = server.find(marker);
  if (at != std::string::npos)
    install_page_url_ = server.substr(0, at + marker.size()) + config_.Installurl.Url;
}

void QelMgr::ChooseInstallTime() {
  long long seconds = std::strtoll(config_.InstallTime.c_str(), nullptr, 10);
  // "300" gives 300, while "60", "" or "abc" give the default of 240.
  install_time_ =
      seconds < 120 || seconds > 600 ? kDefaultInstallTime : static_cast<uint32_t>(seconds);
}

void QelMgr::CheckInstalledVersion() {
  int product_id = std::atoi(config_.ProductID.c_str());
  std::string version = InstalledVersion();
  // A version from the uninstall data counts too; either one clears the first-install flag in
  // telemetry.
  if (version.empty())
    version = FindUninstallVersion(config_.ProductID);
  if (version.empty())
    return;
  LOG_INFO("[INFO] pid=[%d] already install version=[%s].", product_id, version.c_str());
  telemetry_->ClearFirstInstall();
}

bool QelMgr::IsNotSupportX86() {
  LOG_INFO("[INFO] IsNotSupportX86 local config = %s", config_.NotSupportWin32.c_str());
  LOG_INFO("[INFO] IsNotSupportX86 server config = %s", runtime_.not_support_win32.c_str());
  // A non-empty server value decides over the local one, and only "1" means unsupported.
  if (!runtime_.not_support_win32.empty()) {
    LOG_INFO("[INFO] IsNotSupportX86 use server judge");
    return runtime_.not_support_win32 == "1";
  }
  LOG_INFO("[INFO] IsNotSupportX86 use local judge");
  return config_.NotSupportWin32 == "1";
}
