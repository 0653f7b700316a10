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
  reporter.Initialise(CollectorAddresses(s.collectors), s.client_sign, kAnalyticsTid, s.privacy);
  reporter.RegisterSuperProperty("downloader_ver",
                                 s.own_version.empty() ? kUnknownVersion : s.own_version);
  reporter.RegisterSuperProperty("scene_code", s.scene_code);
  reporter.RegisterSuperProperty("exe_name", s.exe_name);
  reporter.RegisterSuperProperty("clipboard_param", s.clipboard_param);
  reporter.RegisterSuperProperty("track_id", s.client_sign);
  reporter.RegisterSuperProperty("downloader_lang", "ENG");
  reporter.RegisterSuperProperty("downloader_url", s.downloader_url);
  reporter.RegisterSuperProperty("package_size", std::to_string(s.package_size));
  reporter.RegisterSuperProperty("auto_install", s.privacy ? "2" : "0");
  reporter.RegisterProductProperties(s.pid, s.pver, s.psource, s.pbrand,
                                     s.plang.empty() ? s.language_code : s.plang, s.pname);
  if (reporter.ClaimStartupEvent()) {
    reporter.ReportEvent("downloader_startup", "", "");
    LOG_INFO("[INFO] report EVENT_STARTUP after all super properties set.");
  }
}
