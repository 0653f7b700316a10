/*
 * Gathers the startup facts telemetry needs from the client sign, own version, config, run state
 * and server values, and passes them to telemetry in one call.
 */
#include <cstdlib>

#include "install/qel_mgr.h"
#include "machine/system_info.h"
#include "telemetry/analytics_startup.h"

void QelMgr::InitAnalytics() {
  AnalyticsStartup s;
  s.client_sign = ClientSign();
  s.own_version = GetOwnVersion();
  // Falls back to "ENG" when no language was chosen, while plang below keeps the raw choice, which
  // may be empty.
  s.language_code = run_state_->select_lang.empty() ? "ENG" : run_state_->select_lang;
  s.privacy = config_.PrivacyPost == "1";
  s.scene_code = config_.SceneCode;
  s.exe_name = GetOwnExeName();
  s.clipboard_param = config_.ClipboardValue;
  s.downloader_url = config_.DownloadFirstUrl;
  // strtoull and atoi give 0 for empty or non-numeric text, so a filesize of "" reports a package
  // size of 0.
  s.package_size = std::strtoull(runtime_.filesize.c_str(), nullptr, 10);
  s.pid = std::atoi(config_.ProductID.c_str());
  s.pver = runtime_.version;
  s.psource = config_.Channel;
  s.pbrand = config_.ProductBrand;
  s.plang = run_state_->select_lang;
  s.pname = runtime_.name.empty() ? config_.ProductName : runtime_.name;
  telemetry_->InitAnalytics(s);
}
