// What the orchestrator tells telemetry: the platform tracker's properties,
// extra-info items, counters and dependent records, the analytics events of
// downloads and installations, the automatic error report and the
// retention-offer query. The recording implementation keeps everything and
// sends nothing.
#ifndef QEL_TELEMETRY_INSTALL_TELEMETRY_H_
#define QEL_TELEMETRY_INSTALL_TELEMETRY_H_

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
};

// The text of an extra-info item.
std::string ExtraInfoText(const std::string& key, const std::string& value, bool quoted);

// Keeps what it is given; safe from several threads.
class RecordingInstallTelemetry : public IInstallTelemetry {
 public:
  void SetTrackProperty(const std::string& key, const std::string& value) override;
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
  void ReportDns(const std::string& domain, const std::string& addresses) override;
  void AutoReportErrorLog(bool with_installer_log, const std::string& remark) override;
  void QueryRetentionOffer(const RetentionQuery& query) override;
  void ReportStartProduct(int code, const std::string& message) override;
  void ReportEvent(const std::string& name,
                   const std::string& key,
                   const std::string& value) override;

  struct Dependent {
    std::string version;
    DependentTimes times;
    int download_error = 0;
  };
  struct ErrorReport {
    bool with_installer_log = false;
    std::string remark;
  };
  struct StartReport {
    int code = 0;
    std::string message;
  };
  struct Event {
    std::string name, key, value;
    bool operator==(const Event&) const = default;
  };

  // Copies taken under the lock.
  std::string Property(const std::string& key) const;
  std::vector<std::string> ExtraInfo() const { return Locked(extra_info_); }
  std::map<std::string, int> HostCounts() const { return Locked(hosts_); }
  std::map<std::string, int> UrlCounts() const { return Locked(urls_); }
  std::map<int, Dependent> Dependents() const { return Locked(dependents_); }
  std::vector<DownloadReport> Downloads() const { return Locked(downloads_); }
  std::vector<InstallReport> Installs() const { return Locked(installs_); }
  std::vector<std::string> Pops() const { return Locked(pops_); }
  std::vector<std::pair<std::string, std::string>> DnsReports() const { return Locked(dns_); }
  std::vector<ErrorReport> ErrorReports() const { return Locked(error_reports_); }
  std::vector<RetentionQuery> RetentionQueries() const { return Locked(retention_); }
  std::string InstallerLogPath() const { return Locked(installer_log_); }
  std::vector<StartReport> StartReports() const { return Locked(starts_); }
  std::vector<Event> Events() const { return Locked(events_); }

 private:
  template <typename T>
  T Locked(const T& member) const {
    std::lock_guard<std::mutex> hold(lock_);
    return member;
  }

  mutable std::mutex lock_;
  std::map<std::string, std::string> properties_;
  std::vector<std::string> extra_info_;
  std::map<std::string, int> hosts_;
  std::map<std::string, int> urls_;
  std::map<int, Dependent> dependents_;
  bool first_install_ = true;
  std::string installer_log_;
  std::vector<DownloadReport> downloads_;
  std::vector<InstallReport> installs_;
  std::vector<std::string> pops_;
  std::vector<std::pair<std::string, std::string>> dns_;
  std::vector<ErrorReport> error_reports_;
  std::vector<RetentionQuery> retention_;
  std::vector<StartReport> starts_;
  std::vector<Event> events_;
};

#endif  // QEL_TELEMETRY_INSTALL_TELEMETRY_H_
