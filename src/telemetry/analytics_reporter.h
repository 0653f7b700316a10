// The program's analytics events: one operation per event kind, queued by
// the caller and delivered by a sender thread of its own, so that callers
// never wait for the network. One object, owned by whoever wires the
// program.
#ifndef QEL_TELEMETRY_ANALYTICS_REPORTER_H_
#define QEL_TELEMETRY_ANALYTICS_REPORTER_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/config_telemetry.h"
#include "net/curl_setup.h"
#include "telemetry/analytics_presets.h"
#include "telemetry/crash_record.h"
#include "telemetry/install_telemetry.h"
#include "telemetry/property_set.h"
#include "telemetry/record_queue.h"

struct AnalyticsReporterOptions {
  // The program's private temporary folder, ending in "/": the staging file
  // "qel_sensors" lives there.
  std::string staging_folder;
  ns_Drav::TlsSettings tls;
  int timeout_seconds = 3;  // per collector attempt
  AnalyticsDiagnostic diagnostic;
  std::optional<PresetFacts> preset;  // empty: this machine's
};

class AnalyticsReporter {
 public:
  explicit AnalyticsReporter(AnalyticsReporterOptions options);
  // Stops the sender thread as Stop() does.
  ~AnalyticsReporter();
  AnalyticsReporter(const AnalyticsReporter&) = delete;
  AnalyticsReporter& operator=(const AnalyticsReporter&) = delete;

  // Once; later calls return the first result at once. On success registers
  // "tid", the preset properties and `super_properties`, then wakes the
  // sender thread: events queued before carry them all.
  bool Initialise(const std::vector<std::string>& servers,
                  const std::string& distinct_id,
                  const std::string& tid,
                  bool privacy,
                  const PropertySet& super_properties = PropertySet());
  bool initialised() const;

  // These do nothing before a successful Initialise.
  void RegisterSuperProperty(const std::string& key, const std::string& text);
  void RegisterSuperProperties(const PropertySet& set);
  void RegisterProductProperties(int pid,
                                 const std::string& pver,
                                 const std::string& psource,
                                 const std::string& pbrand,
                                 const std::string& plang,
                                 const std::string& pname);

  // True on the first call only: the start-up event goes once per object.
  bool ClaimStartupEvent();

  void ReportEvent(const std::string& name, const std::string& key, const std::string& value);
  void ReportPop(const std::string& pop_name);
  // Button left out when empty, progress when 0.
  void ReportClick(const std::string& pop_name, const std::string& button, int progress);
  void ReportCoverClick(const std::string& version, const std::string& button);
  void ReportConfig(const ConfigReport& report);
  void ReportDns(const std::string& domain, const std::string& address);
  void ReportDownload(const DownloadReport& report);
  void ReportInstall(const InstallReport& report);
  void ReportCrash(const CrashRecord& crash);
  void ReportStartProduct(int code, const std::string& message);
  void ReportRedeemFailed(const std::string& page, int error);
  // For the crash handler: never waits for a lock another thread holds;
  // false when the event could not be queued.
  bool TryReportCrash(const CrashRecord& crash);

  // Asks the sender thread to end once the queue is delivered and waits up
  // to `wait_ms` for it; undelivered records go to the staging file.
  void Stop(int wait_ms = 10000);

 private:
  struct State;
  void Queue(const std::string& name, PropertySet properties);

  std::shared_ptr<State> state_;
};

// The properties of "downloader_crash".
PropertySet CrashProperties(const CrashRecord& crash);

#endif  // QEL_TELEMETRY_ANALYTICS_REPORTER_H_
