// The analytics start-up sequence: the client's initialisation, every super
// property in its order, and the start-up event once per reporter. Run again
// after a language change, it registers the properties again and sends no
// second start-up event.
#ifndef QEL_TELEMETRY_ANALYTICS_STARTUP_H_
#define QEL_TELEMETRY_ANALYTICS_STARTUP_H_

#include <cstdint>
#include <string>
#include <vector>

#include "telemetry/analytics_reporter.h"

constexpr const char* kAnalyticsProject = "UA_Qel_Web";
constexpr const char* kAnalyticsTid = "UA-Qel-Web";

struct AnalyticsStartup {
  // Collector addresses without a query, primary first.
  std::vector<std::string> collectors;
  std::string client_sign;    // the distinct id and "track_id"
  std::string own_version;    // "A.B.C.D"; empty when unknown
  std::string language_code;  // of the selected language; "plang" when that is empty
  bool privacy = false;       // PrivacyPost is "1"
  std::string scene_code;
  std::string exe_name;
  std::string clipboard_param;
  std::string downloader_url;
  uint64_t package_size = 0;
  int pid = 0;
  std::string pver, psource, pbrand, plang, pname;
};

// The collector addresses with the project query.
std::vector<std::string> CollectorAddresses(const std::vector<std::string>& collectors);

void InitAnalytics(AnalyticsReporter& reporter, const AnalyticsStartup& startup);

#endif  // QEL_TELEMETRY_ANALYTICS_STARTUP_H_
