// The program's telemetry behind the two seams that the configuration and
// the installation report through: the platform tracker, the analytics
// reporter, the automatic error report, the product-series post, the
// tracking identifier and the retention offer. One object per process,
// made by the entry point and handed down.
#ifndef QEL_TELEMETRY_INSTALLER_TELEMETRY_H_
#define QEL_TELEMETRY_INSTALLER_TELEMETRY_H_

#include <functional>
#include <string>
#include <vector>

#include "config/config_telemetry.h"
#include "config/endpoints.h"
#include "net/curl_setup.h"
#include "service/service_settings.h"
#include "telemetry/analytics_reporter.h"
#include "telemetry/crash_record.h"
#include "telemetry/install_telemetry.h"
#include "telemetry/platform_tracker.h"
#include "telemetry/reporter_context.h"
#include "telemetry/retention_offer.h"
#include "telemetry/window_telemetry.h"

struct TelemetrySettings {
  ServiceSettings service;              // bases and TLS of the maker's service
  std::vector<std::string> collectors;  // analytics, primary first, no query
  std::string product_web_service;      // ends in "/"
  std::string private_folder;           // ends in "/"
  std::string own_log_path;             // uploaded with error reports
  // The brand whose client sign the log reports carry.
  std::string report_brand = "Halvern";
  TrackerOptions tracker;
  AnalyticsReporterOptions analytics;
};

// The settings of this machine and executable for `endpoints`; the log
// reports upload `own_log_path`.
TelemetrySettings SystemTelemetrySettings(const Endpoints& endpoints,
                                          const std::string& own_log_path);

class InstallerTelemetry : public IConfigTelemetry, public IWindowTelemetry {
 public:
  explicit InstallerTelemetry(TelemetrySettings settings);

  PlatformTracker& tracker() { return tracker_; }
  AnalyticsReporter& analytics() { return analytics_; }
  RetentionOfferClient& retention() { return retention_; }

  // Both seams.
  void SetTrackProperty(const std::string& key, const std::string& value) override;

  // Configuration.
  void SetTrackBaseAddress(const std::string& server_host) override;
  void RegisterDependent(int product_id, bool forced) override;
  void PostProductSeries(const std::string& product_id, const std::string& client_sign) override;
  void RegisterDependentMd5(int product_id, const std::string& md5_list) override;
  void ReportConfig(const ConfigReport& report) override;
  void UpdateTrackingId(const std::string& product_id) override;

  // Installation.
  void SetTrackPropertyInt(const std::string& key, int32_t value) override;
  void SetTrackPropertyInt64(const std::string& key, int64_t value) override;
  void AddExtraInfo(const std::string& key, const std::string& value, bool quoted) override;
  void CountHost(const std::string& address) override;
  void CountUrl(const std::string& url) override;
  void SetDependentVersion(int product_id, const std::string& version) override;
  void SetDependentTimes(int product_id, const DependentTimes& times) override;
  void SetDependentDownloadError(int product_id, int error) override;
  void ClearFirstInstall() override;
  bool IsFirstInstall() override;
  void SetInstallerLogPath(const std::string& path) override;
  void ReportDownload(const DownloadReport& report) override;
  void ReportInstall(const InstallReport& report) override;
  void ReportPop(const std::string& pop_name) override;
  void ReportClick(const std::string& pop_name, const std::string& button, int progress) override;
  void ReportCoverClick(const std::string& version, const std::string& button) override;
  void ReportRedeemFailed(const std::string& page, int error) override;
  void ReportDns(const std::string& domain, const std::string& addresses) override;
  void AutoReportErrorLog(bool with_installer_log, const std::string& remark) override;
  void QueryRetentionOffer(const RetentionQuery& query) override;
  void ReportStartProduct(int code, const std::string& message) override;
  void ReportEvent(const std::string& name,
                   const std::string& key,
                   const std::string& value) override;
  void InitAnalytics(const AnalyticsStartup& startup) override;
  void SendTrackEvent(bool privacy) override;
  void StopAnalytics() override;

  // The window.
  void EnableTracking(bool fork_reporting) override;
  std::string GetTrackProperty(const std::string& key) override;
  void AddPageEvent(const std::string& text) override;
  RetentionOffer GetRetentionOffer() override;
  int ApplyRetentionOffer(const std::string& email) override;
  bool SendSupportTicket(const SupportTicket& ticket) override;

  // The crash handler's steps, none of which waits on a lock that the
  // faulting thread may hold: the crash record and closetype 5, then, when
  // that could be stored, `fill_summary` (true when it reported packages)
  // and the track record; the "downloader_crash" event, given `wait_ms` to
  // be delivered.
  void ReportCrash(const CrashRecord& crash,
                   const std::function<bool()>& fill_summary,
                   int wait_ms);

 private:
  ReporterContext ReportContext() const;

  const TelemetrySettings settings_;
  PlatformTracker tracker_;
  AnalyticsReporter analytics_;
  RetentionOfferClient retention_;
};

#endif  // QEL_TELEMETRY_INSTALLER_TELEMETRY_H_
