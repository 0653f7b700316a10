// What the orchestrator tells telemetry: the platform tracker's properties,
// extra-info items, counters and dependent records, the analytics events of
// downloads and installations, the automatic error report and the
// retention-offer query.
#ifndef QEL_TELEMETRY_INSTALL_TELEMETRY_H_
#define QEL_TELEMETRY_INSTALL_TELEMETRY_H_

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// The analytics event "downloader_download".
struct DownloadReport {
  std::string type;   // PackageTypeText
  std::string state;  // "begin", "finish", "preheat_end"
  std::string domain;
  int resumedown = 0;
  int times = 0;
  int64_t speed = 0;     // bytes per second
  int64_t duration = 0;  // seconds; milliseconds for "preheat_end"
  int error_code = 0;
  std::string error_msg;
  int thread = 0;
  int buffer = 0;
  std::string is_timeout;
  std::string package_tier;  // minimum + "-" + maximum
  std::string strategy_version;
  std::string network_tier;
  int chunk_cnt = 0;
  std::string chunk_size;  // MB, six decimals; empty when unknown
  int concurrency_cnt = 0;
  int64_t preheat_file_size = 0;
};

// The analytics event "downloader_install".
struct InstallReport {
  std::string type;
  std::string state;  // "begin", "finish"
  int times = 0;
  int64_t speed = 0;
  int64_t duration = 0;
  int code = 0;
  std::string error_msg;  // the text of the code
  bool first_install = true;
};

// A dependent product's times in the track record, seconds cut to 32 bits.
struct DependentTimes {
  uint32_t down_start = 0, down_end = 0, install_start = 0, install_end = 0;
};

// The question the retention offer is asked during preparation.
struct RetentionQuery {
  int product_id = 0;
  std::string product_version;
  std::string client_sign;
  std::string query_version;
};

struct AnalyticsStartup;

class IInstallTelemetry {
 public:
  virtual ~IInstallTelemetry() = default;

  virtual void SetTrackProperty(const std::string& key, const std::string& value) = 0;
  virtual void SetTrackPropertyInt(const std::string& key, int32_t value) = 0;
  virtual void SetTrackPropertyInt64(const std::string& key, int64_t value) = 0;
  // {"key":"value"} when quoted, {"key":value} otherwise; a text already in
  // the list is not added again.
  virtual void AddExtraInfo(const std::string& key, const std::string& value, bool quoted) = 0;
  virtual void CountHost(const std::string& address) = 0;
  virtual void CountUrl(const std::string& url) = 0;

  virtual void SetDependentVersion(int product_id, const std::string& version) = 0;
  virtual void SetDependentTimes(int product_id, const DependentTimes& times) = 0;
  virtual void SetDependentDownloadError(int product_id, int error) = 0;

  // The product was installed before this run.
  virtual void ClearFirstInstall() = 0;
  virtual bool IsFirstInstall() = 0;
  // The main product installer's log, sent with install error reports.
  virtual void SetInstallerLogPath(const std::string& path) = 0;

  virtual void ReportDownload(const DownloadReport& report) = 0;
  virtual void ReportInstall(const InstallReport& report) = 0;
  virtual void ReportPop(const std::string& pop_name) = 0;
  // "downloader_click": the button left out when empty, the progress rate
  // when 0.
  virtual void ReportClick(const std::string& pop_name,
                           const std::string& button,
                           int progress) = 0;
  // The cover question's click, with the installed version.
  virtual void ReportCoverClick(const std::string& version, const std::string& button) = 0;
  // "redeem_failed": the page and the service's result code.
  virtual void ReportRedeemFailed(const std::string& page, int error) = 0;
  virtual void ReportDns(const std::string& domain, const std::string& addresses) = 0;
  // Uploads the logs once an error is first seen; `with_installer_log` for
  // install failures.
  virtual void AutoReportErrorLog(bool with_installer_log, const std::string& remark) = 0;
  virtual void QueryRetentionOffer(const RetentionQuery& query) = 0;

  // Launch and follow-up pages.
  // "start_product": the launch result and its text (empty on success).
  virtual void ReportStartProduct(int code, const std::string& message) = 0;
  // A named event with one property; none when `key` is empty.
  virtual void ReportEvent(const std::string& name,
                           const std::string& key,
                           const std::string& value) = 0;

  // Closing.
  // After preparation, and again after a language change: the analytics
  // client's set-up and the properties every event carries.
  virtual void InitAnalytics(const AnalyticsStartup& startup) = 0;
  // The track record(s) of the run; `privacy` in download-first mode.
  virtual void SendTrackEvent(bool privacy) = 0;
  // Ends the analytics sender, waiting a while for the queued events.
  virtual void StopAnalytics() = 0;
};

// The text of an extra-info item.
std::string ExtraInfoText(const std::string& key, const std::string& value, bool quoted);

// Reports nothing: for callers that run without telemetry.
class NullInstallTelemetry : public IInstallTelemetry {
 public:
  void SetTrackProperty(const std::string&, const std::string&) override {}
  void SetTrackPropertyInt(const std::string&, int32_t) override {}
  void SetTrackPropertyInt64(const std::string&, int64_t) override {}
  void AddExtraInfo(const std::string&, const std::string&, bool) override {}
  void CountHost(const std::string&) override {}
  void CountUrl(const std::string&) override {}
  void SetDependentVersion(int, const std::string&) override {}
  void SetDependentTimes(int, const DependentTimes&) override {}
  void SetDependentDownloadError(int, int) override {}
  void ClearFirstInstall() override { first_install_ = false; }
  bool IsFirstInstall() override { return first_install_; }
  void SetInstallerLogPath(const std::string&) override {}
  void ReportDownload(const DownloadReport&) override {}
  void ReportInstall(const InstallReport&) override {}
  void ReportPop(const std::string&) override {}
  void ReportClick(const std::string&, const std::string&, int) override {}
  void ReportCoverClick(const std::string&, const std::string&) override {}
  void ReportRedeemFailed(const std::string&, int) override {}
  void ReportDns(const std::string&, const std::string&) override {}
  void AutoReportErrorLog(bool, const std::string&) override {}
  void QueryRetentionOffer(const RetentionQuery&) override {}
  void ReportStartProduct(int, const std::string&) override {}
  void ReportEvent(const std::string&, const std::string&, const std::string&) override {}
  void InitAnalytics(const AnalyticsStartup&) override {}
  void SendTrackEvent(bool) override {}
  void StopAnalytics() override {}

 private:
  std::atomic<bool> first_install_{true};
};

#endif  // QEL_TELEMETRY_INSTALL_TELEMETRY_H_
