/*
 * Wires up the process's telemetry. SystemTelemetrySettings derives the settings from the
 * endpoints, and the constructor builds the tracker, the analytics reporter and the retention
 * client from them. Nearly every interface method forwards to one of those three. Error log
 * reports get a fresh ReporterContext on each call, with the client sign and own version read at
 * that moment. Crash reporting uses the try variants, so a lock that is already held makes a step
 * be skipped instead of blocking.
 */
#include "telemetry/installer_telemetry.h"

#include <utility>

#include "machine/client_sign.h"
#include "machine/system_info.h"
#include "platform/known_folders.h"
#include "telemetry/analytics_startup.h"
#include "telemetry/auto_report.h"
#include "telemetry/product_series.h"
#include "telemetry/tracking_id.h"

namespace {

// Only the service settings are set; every other retention option keeps its default.
RetentionOfferOptions RetentionOptions(const ServiceSettings& service) {
  RetentionOfferOptions options;
  options.service = service;
  return options;
}

}  // namespace

// Only fields derived from the endpoints and the log path are set; report_brand keeps its default.
TelemetrySettings SystemTelemetrySettings(const Endpoints& endpoints,
                                          const std::string& own_log_path) {
  TelemetrySettings s;
  s.service.primary_base = endpoints.service_primary;
  s.service.secondary_base = endpoints.service_secondary;
  s.service.tls.caBundle = endpoints.ca_bundle;
  s.collectors = {endpoints.analytics_collector, endpoints.analytics_collector_secondary};
  s.product_web_service = endpoints.product_web_service;
  // The private folder is both the only place uploads may read from and the analytics staging
  // folder.
  s.private_folder = GetPrivateTempFolder();
  s.own_log_path = own_log_path;
  // The tracker and the analytics reporter take the service's TLS settings, so the CA bundle set
  // above reaches all three clients.
  s.tracker = SystemTrackerOptions(endpoints.server_host, s.service.tls);
  s.analytics.staging_folder = s.private_folder;
  s.analytics.tls = s.service.tls;
  return s;
}

// Members are initialized in declaration order, so settings_ has already been moved in when the
// other three members read from it.
InstallerTelemetry::InstallerTelemetry(TelemetrySettings settings)
    : settings_(std::move(settings)),
      tracker_(settings_.tracker),
      analytics_(settings_.analytics),
      retention_(RetentionOptions(settings_.service)) {}

void InstallerTelemetry::SetTrackProperty(const std::string& key, const std::string& value) {
  tracker_.SetTrackProperty(key, value);
}

void InstallerTelemetry::SetTrackBaseAddress(const std::string& server_host) {
  tracker_.SetBaseAddress(server_host);
}

void InstallerTelemetry::RegisterDependent(int product_id, bool forced) {
  tracker_.SetDependentForce(product_id, forced);
}

void InstallerTelemetry::PostProductSeries(const std::string& product_id,
                                           const std::string& client_sign) {
  ::PostProductSeries(settings_.service, product_id, client_sign);
}

void InstallerTelemetry::RegisterDependentMd5(int product_id, const std::string& md5_list) {
  tracker_.SetDependentMd5List(product_id, md5_list);
}

void InstallerTelemetry::ReportConfig(const ConfigReport& report) {
  analytics_.ReportConfig(report);
}

// The identifier is fetched with the product web service base and the service's TLS settings, then
// stored on the tracker.
void InstallerTelemetry::UpdateTrackingId(const std::string& product_id) {
  TrackingIdOptions options;
  options.base = settings_.product_web_service;
  options.tls = settings_.service.tls;
  tracker_.SetTrackingId(GetTrackingId(product_id, options));
}

void InstallerTelemetry::SetTrackPropertyInt(const std::string& key, int32_t value) {
  tracker_.SetTrackPropertyInt(key, value);
}

void InstallerTelemetry::SetTrackPropertyInt64(const std::string& key, int64_t value) {
  tracker_.SetTrackPropertyInt64(key, value);
}

void InstallerTelemetry::AddExtraInfo(const std::string& key,
                                      const std::string& value,
                                      bool quoted) {
  tracker_.AddExtraInfo(key, value, quoted);
}

void InstallerTelemetry::CountHost(const std::string& address) {
  tracker_.CountHost(address);
}

void InstallerTelemetry::CountUrl(const std::string& url) {
  tracker_.CountUrl(url);
}

void InstallerTelemetry::SetDependentVersion(int product_id, const std::string& version) {
  tracker_.SetDependentVersion(product_id, version);
}

void InstallerTelemetry::SetDependentTimes(int product_id, const DependentTimes& times) {
  tracker_.SetDependentTimes(product_id, times);
}

void InstallerTelemetry::SetDependentDownloadError(int product_id, int error) {
  tracker_.SetDependentDownloadError(product_id, error);
}

void InstallerTelemetry::ClearFirstInstall() {
  tracker_.ClearFirstInstall();
}

bool InstallerTelemetry::IsFirstInstall() {
  return tracker_.IsFirstInstall();
}

void InstallerTelemetry::SetInstallerLogPath(const std::string& path) {
  tracker_.SetInstallerLogPath(path);
}

void InstallerTelemetry::ReportDownload(const DownloadReport& report) {
  analytics_.ReportDownload(report);
}

void InstallerTelemetry::ReportInstall(const InstallReport& report) {
  analytics_.ReportInstall(report);
}

void InstallerTelemetry::ReportPop(const std::string& pop_name) {
  analytics_.ReportPop(pop_name);
}

void InstallerTelemetry::ReportClick(const std::string& pop_name,
                                     const std::string& button,
                                     int progress) {
  analytics_.ReportClick(pop_name, button, progress);
}

void InstallerTelemetry::ReportCoverClick(const std::string& version, const std::string& button) {
  analytics_.ReportCoverClick(version, button);
}

void InstallerTelemetry::ReportRedeemFailed(const std::string& page, int error) {
  analytics_.ReportRedeemFailed(page, error);
}

void InstallerTelemetry::ReportDns(const std::string& domain, const std::string& addresses) {
  analytics_.ReportDns(domain, addresses);
}

// Built on each call; the client sign comes from report_brand, and private_folder is the only
// folder ReadUpload will read uploads from.
ReporterContext InstallerTelemetry::ReportContext() const {
  ReporterContext context;
  context.service = settings_.service;
  context.client_sign = GetClientSign(settings_.report_brand);
  context.own_version = GetOwnVersion();
  context.own_log_path = settings_.own_log_path;
  context.private_folder = settings_.private_folder;
  return context;
}

// Runs on the caller's thread until the service answers. The installer log is whatever path
// SetInstallerLogPath last stored on the tracker.
void InstallerTelemetry::AutoReportErrorLog(bool with_installer_log, const std::string& remark) {
  // The server's version of the product, as the runtime document gave it.
  std::string server_version = tracker_.GetTrackProperty("xmlprodcutver");
  ::AutoReportErrorLog(ReportContext(), with_installer_log, remark, tracker_.GetInstallerLogPath(),
                       server_version);
}

void InstallerTelemetry::QueryRetentionOffer(const RetentionQuery& query) {
  retention_.QueryRetentionOffer(query.product_id, query.product_version, query.client_sign,
                                 query.query_version);
}

void InstallerTelemetry::ReportStartProduct(int code, const std::string& message) {
  analytics_.ReportStartProduct(code, message);
}

void InstallerTelemetry::ReportEvent(const std::string& name,
                                     const std::string& key,
                                     const std::string& value) {
  analytics_.ReportEvent(name, key, value);
}

void InstallerTelemetry::InitAnalytics(const AnalyticsStartup& startup) {
  // A copy is made so that empty collectors fall back to the configured ones without changing the
  // caller's startup.
  AnalyticsStartup s = startup;
  if (s.collectors.empty())
    s.collectors = settings_.collectors;
  ::InitAnalytics(analytics_, s);
}

void InstallerTelemetry::SendTrackEvent(bool privacy) {
  tracker_.SendTrackEvent(privacy);
}

void InstallerTelemetry::StopAnalytics() {
  analytics_.Stop();
}

// fill_summary is optional; an empty one counts as success, so the track record is sent after the
// crash record alone.
void InstallerTelemetry::ReportCrash(const CrashRecord& crash,
                                     const std::function<bool()>& fill_summary,
                                     int wait_ms) {
  // Without the properties lock the summary would wait on it, perhaps on
  // this very thread: the track record is then left out.
  if (tracker_.TryRecordCrash(crash) && (!fill_summary || fill_summary()))
    tracker_.TrySendTrackEvent(false);
  // The crash event is tried even when the track record was skipped; the sender is stopped with
  // wait_ms only when the event was queued.
  if (analytics_.TryReportCrash(crash))
    analytics_.Stop(wait_ms);
}
