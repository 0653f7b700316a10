/*
 * Gathers the super properties from start-up facts and initialises the reporter with collector
 * addresses that carry the project query. It then registers the properties again and sends the
 * start-up event at most once per reporter.
 */
#include "telemetry/analytics_startup.h"

#include "foundation/log.h"

namespace {

constexpr const char* kUnknownVersion = "4.5.14";

}  // namespace

std::vector<std::string> CollectorAddresses(const std::vector<std::string>& collectors) {
  std::vector<std::string> addresses;
  for (const std::string& collector : collectors)
    addresses.push_back(collector + "?project=" + kAnalyticsProject);
  return addresses;
}

void InitAnalytics(AnalyticsReporter& reporter, const AnalyticsStartup& s) {
  PropertySet super;
  // The fixed version text is used only when own_version is empty.
  super.SetText("downloader_ver", s.own_version.empty() ? kUnknownVersion : s.own_version);
  super.SetText("scene_code", s.scene_code);
  super.SetText("exe_name", s.exe_name);
  super.SetText("clipboard_param", s.clipboard_param);
  super.SetText("track_id", s.client_sign);
  super.SetText("downloader_lang", "ENG");
  super.SetText("downloader_url", s.downloader_url);
  super.SetText("package_size", std::to_string(s.package_size));
  super.SetText("auto_install", s.privacy ? "2" : "0");
  super.SetNumber("pid", s.pid);
  super.SetText("pver", s.pver);
  super.SetText("psource", s.psource);
  super.SetText("pbrand", s.pbrand);
  // "plang" falls back to the selected language code when it is empty.
  super.SetText("plang", s.plang.empty() ? s.language_code : s.plang);
  super.SetText("pname", s.pname);
  // The events queued so far are delivered once Initialise wakes the sender,
  // so they must already find every property.
  if (!reporter.Initialise(CollectorAddresses(s.collectors), s.client_sign, kAnalyticsTid,
                           s.privacy, super))
    return;
  // On a second run Initialise returns its first result without registering anything, so this call
  // is what updates the properties after a language change.
  reporter.RegisterSuperProperties(super);
  if (reporter.ClaimStartupEvent()) {
    reporter.ReportEvent("downloader_startup", "", "");
    LOG_INFO("[INFO] report EVENT_STARTUP after all super properties set.");
  }
}
