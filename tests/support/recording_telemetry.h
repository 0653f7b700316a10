// An installation telemetry double that keeps what it is given and sends
// nothing.
#ifndef QEL_TESTS_SUPPORT_RECORDING_TELEMETRY_H_
#define QEL_TESTS_SUPPORT_RECORDING_TELEMETRY_H_

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "telemetry/analytics_startup.h"
#include "telemetry/window_telemetry.h"

// Keeps what it is given; safe from several threads.
class RecordingInstallTelemetry : public IWindowTelemetry {
 public:
  // A later value for a key replaces the earlier one; tests read it back through Property or
  // GetTrackProperty.
  void SetTrackProperty(const std::string& key, const std::string& value) override;
  void SetTrackPropertyInt(const std::string& key, int32_t value) override;
  // Stored as signed decimal, unlike the 32-bit variant, so -1 stays "-1".
  void SetTrackPropertyInt64(const std::string& key, int64_t value) override;
  // Duplicate texts are kept once, in the order they first came.
  void AddExtraInfo(const std::string& key, const std::string& value, bool quoted) override;
  void CountHost(const std::string& address) override;
  void CountUrl(const std::string& url) override;
  // This and the next two setters share one Dependent per product id, each filling only its own
  // field.
  void SetDependentVersion(int product_id, const std::string& version) override;
  void SetDependentTimes(int product_id, const DependentTimes& times) override;
  void SetDependentDownloadError(int product_id, int error) override;
  // Once called, IsFirstInstall answers false for the rest of this object's life; nothing sets it
  // back.
  void ClearFirstInstall() override;
  bool IsFirstInstall() override;
  void SetInstallerLogPath(const std::string& path) override;
  void ReportDownload(const DownloadReport& report) override;
  void ReportInstall(const InstallReport& report) override;
  void ReportPop(const std::string& pop_name) override;
  // The progress argument is not kept; the click is stored as "pop/button".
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

  // The window's telemetry: what it was asked, and answers set by the test.
  void EnableTracking(bool fork_reporting) override {
    std::lock_guard<std::mutex> hold(lock_);
    // Each call overwrites the last, so EnableTracking(true) followed by EnableTracking(false)
    // leaves 1.
    tracking_enabled_ = fork_reporting ? 2 : 1;
  }
  // Returns an empty string for a key never set, the same as Property.
  std::string GetTrackProperty(const std::string& key) override { return Property(key); }
  void AddPageEvent(const std::string& text) override {
    std::lock_guard<std::mutex> hold(lock_);
    page_events_.push_back(text);
  }
  // A default-constructed offer until SetRetentionOffer is called.
  RetentionOffer GetRetentionOffer() override { return Locked(offer_); }
  // Records the email and answers with the code from SetApplyCode, 0 if it was never called.
  int ApplyRetentionOffer(const std::string& email) override {
    std::lock_guard<std::mutex> hold(lock_);
    applied_emails_.push_back(email);
    return apply_code_;
  }
  // Records the ticket and answers with ticket_sent_, true until SetTicketSent(false).
  bool SendSupportTicket(const SupportTicket& ticket) override {
    std::lock_guard<std::mutex> hold(lock_);
    tickets_.push_back(ticket);
    return ticket_sent_;
  }
  void SetRetentionOffer(const RetentionOffer& offer) {
    std::lock_guard<std::mutex> hold(lock_);
    offer_ = offer;
  }
  void SetApplyCode(int code) {
    std::lock_guard<std::mutex> hold(lock_);
    apply_code_ = code;
  }
  void SetTicketSent(bool sent) {
    std::lock_guard<std::mutex> hold(lock_);
    ticket_sent_ = sent;
  }
  // 0 off, 1 on, 2 on with fork reporting.
  int TrackingEnabled() const { return Locked(tracking_enabled_); }
  std::vector<std::string> PageEvents() const { return Locked(page_events_); }
  std::vector<std::string> AppliedEmails() const { return Locked(applied_emails_); }
  std::vector<SupportTicket> Tickets() const { return Locked(tickets_); }

  // A field that none of the three dependent setters has touched keeps its default, so
  // download_error reads 0 when only a version was set.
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
  // The defaulted comparison checks name, key and value member by member, so a test can compare
  // Events() with a vector of expected events.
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
  // Clicks as "pop/button" (cover clicks "downloader_cover/<version>/button",
  // redeem failures "redeem_failed/<page>/<code>").
  std::vector<std::string> Clicks() const { return Locked(clicks_); }
  std::vector<std::pair<std::string, std::string>> DnsReports() const { return Locked(dns_); }
  std::vector<ErrorReport> ErrorReports() const { return Locked(error_reports_); }
  std::vector<RetentionQuery> RetentionQueries() const { return Locked(retention_); }
  std::string InstallerLogPath() const { return Locked(installer_log_); }
  std::vector<StartReport> StartReports() const { return Locked(starts_); }
  std::vector<Event> Events() const { return Locked(events_); }
  std::vector<AnalyticsStartup> Startups() const { return Locked(startups_); }
  // The privacy flag of every track record sent, in order.
  std::vector<bool> TrackSends() const { return Locked(track_sends_); }
  int AnalyticsStops() const { return Locked(analytics_stops_); }

 private:
  // Copies `member` while lock_ is held and returns the copy, so the caller gets a snapshot that
  // later calls from other threads do not change.
  template <typename T>
  T Locked(const T& member) const {
    std::lock_guard<std::mutex> hold(lock_);
    return member;
  }

  // Mutable so that the const accessors can still lock it.
  mutable std::mutex lock_;
  std::map<std::string, std::string> properties_;
  std::vector<std::string> extra_info_;
  std::map<std::string, int> hosts_;
  std::map<std::string, int> urls_;
  std::map<int, Dependent> dependents_;
  // Starts true so that the first run counts as a first install until ClearFirstInstall.
  bool first_install_ = true;
  std::string installer_log_;
  std::vector<DownloadReport> downloads_;
  std::vector<InstallReport> installs_;
  std::vector<std::string> pops_;
  std::vector<std::string> clicks_;
  std::vector<std::pair<std::string, std::string>> dns_;
  std::vector<ErrorReport> error_reports_;
  std::vector<RetentionQuery> retention_;
  std::vector<StartReport> starts_;
  std::vector<Event> events_;
  std::vector<AnalyticsStartup> startups_;
  std::vector<bool> track_sends_;
  int analytics_stops_ = 0;
  int tracking_enabled_ = 0;
  std::vector<std::string> page_events_;
  RetentionOffer offer_;
  int apply_code_ = 0;
  std::vector<std::string> applied_emails_;
  // Starts true so that a support ticket counts as sent unless the test says otherwise.
  bool ticket_sent_ = true;
  std::vector<SupportTicket> tickets_;
};

inline void RecordingInstallTelemetry::SetTrackProperty(const std::string& key,
                                                        const std::string& value) {
  std::lock_guard<std::mutex> hold(lock_);
  properties_[key] = value;
}

// The value goes through uint32_t before formatting, so a negative value is stored as its unsigned
// twin: -1 becomes "4294967295".
inline void RecordingInstallTelemetry::SetTrackPropertyInt(const std::string& key, int32_t value) {
  SetTrackProperty(key, std::to_string(static_cast<uint32_t>(value)));
}

inline void RecordingInstallTelemetry::SetTrackPropertyInt64(const std::string& key,
                                                             int64_t value) {
  // No cast here, so the stored text keeps the sign.
  SetTrackProperty(key, std::to_string(value));
}

inline void RecordingInstallTelemetry::AddExtraInfo(const std::string& key,
                                                    const std::string& value,
                                                    bool quoted) {
  // The text is built before taking the lock, so ExtraInfoText runs outside it; only the check and
  // the insert happen under the lock.
  std::string text = ExtraInfoText(key, value, quoted);
  std::lock_guard<std::mutex> hold(lock_);
  // A linear search: two calls with the same key, value and quoting give one entry.
  if (std::find(extra_info_.begin(), extra_info_.end(), text) == extra_info_.end())
    extra_info_.push_back(text);
}

inline void RecordingInstallTelemetry::CountHost(const std::string& address) {
  std::lock_guard<std::mutex> hold(lock_);
  // The first count of an address creates its entry at 0 and raises it to 1.
  ++hosts_[address];
}

inline void RecordingInstallTelemetry::CountUrl(const std::string& url) {
  std::lock_guard<std::mutex> hold(lock_);
  // Counted per exact URL text, so the same file under two addresses gets two entries.
  ++urls_[url];
}

inline void RecordingInstallTelemetry::SetDependentVersion(int product_id,
                                                           const std::string& version) {
  std::lock_guard<std::mutex> hold(lock_);
  // operator[] creates the Dependent with defaults when this product id has not been seen.
  dependents_[product_id].version = version;
}

inline void RecordingInstallTelemetry::SetDependentTimes(int product_id,
                                                         const DependentTimes& times) {
  std::lock_guard<std::mutex> hold(lock_);
  dependents_[product_id].times = times;
}

inline void RecordingInstallTelemetry::SetDependentDownloadError(int product_id, int error) {
  std::lock_guard<std::mutex> hold(lock_);
  dependents_[product_id].download_error = error;
}

inline void RecordingInstallTelemetry::ClearFirstInstall() {
  std::lock_guard<std::mutex> hold(lock_);
  first_install_ = false;
}

inline bool RecordingInstallTelemetry::IsFirstInstall() {
  std::lock_guard<std::mutex> hold(lock_);
  return first_install_;
}

inline void RecordingInstallTelemetry::SetInstallerLogPath(const std::string& path) {
  std::lock_guard<std::mutex> hold(lock_);
  installer_log_ = path;
}

inline void RecordingInstallTelemetry::ReportDownload(const DownloadReport& report) {
  std::lock_guard<std::mutex> hold(lock_);
  downloads_.push_back(report);
}

inline void RecordingInstallTelemetry::ReportInstall(const InstallReport& report) {
  std::lock_guard<std::mutex> hold(lock_);
  installs_.push_back(report);
}

inline void RecordingInstallTelemetry::ReportPop(const std::string& pop_name) {
  std::lock_guard<std::mutex> hold(lock_);
  pops_.push_back(pop_name);
}

inline void RecordingInstallTelemetry::ReportClick(const std::string& pop_name,
                                                   const std::string& button,
                                                   int) {
  std::lock_guard<std::mutex> hold(lock_);
  // Shares clicks_ with ReportCoverClick and ReportRedeemFailed, so Clicks interleaves all three
  // in call order.
  clicks_.push_back(pop_name + "/" + button);
}

inline void RecordingInstallTelemetry::ReportCoverClick(const std::string& version,
                                                        const std::string& button) {
  std::lock_guard<std::mutex> hold(lock_);
  clicks_.push_back("downloader_cover/" + version + "/" + button);
}

inline void RecordingInstallTelemetry::ReportRedeemFailed(const std::string& page, int error) {
  std::lock_guard<std::mutex> hold(lock_);
  // The error code is formatted in decimal, so page "code" with error 5 gives
  // "redeem_failed/code/5".
  clicks_.push_back("redeem_failed/" + page + "/" + std::to_string(error));
}

inline void RecordingInstallTelemetry::ReportDns(const std::string& domain,
                                                 const std::string& addresses) {
  std::lock_guard<std::mutex> hold(lock_);
  dns_.emplace_back(domain, addresses);
}

inline void RecordingInstallTelemetry::AutoReportErrorLog(bool with_installer_log,
                                                          const std::string& remark) {
  std::lock_guard<std::mutex> hold(lock_);
  // Aggregate initialisation fills with_installer_log, then remark, in field order.
  error_reports_.push_back({with_installer_log, remark});
}

inline void RecordingInstallTelemetry::QueryRetentionOffer(const RetentionQuery& query) {
  std::lock_guard<std::mutex> hold(lock_);
  retention_.push_back(query);
}

inline void RecordingInstallTelemetry::ReportStartProduct(int code, const std::string& message) {
  std::lock_guard<std::mutex> hold(lock_);
  starts_.push_back({code, message});
}

inline void RecordingInstallTelemetry::ReportEvent(const std::string& name,
                                                   const std::string& key,
                                                   const std::string& value) {
  std::lock_guard<std::mutex> hold(lock_);
  // One Event per call, repeats included, in call order.
  events_.push_back({name, key, value});
}

inline void RecordingInstallTelemetry::InitAnalytics(const AnalyticsStartup& startup) {
  std::lock_guard<std::mutex> hold(lock_);
  startups_.push_back(startup);
}

inline void RecordingInstallTelemetry::SendTrackEvent(bool privacy) {
  std::lock_guard<std::mutex> hold(lock_);
  // One entry per send, so the vector's size is the number of sends.
  track_sends_.push_back(privacy);
}

inline void RecordingInstallTelemetry::StopAnalytics() {
  std::lock_guard<std::mutex> hold(lock_);
  // Only counted; nothing else is reset, and the startups recorded before stay in place.
  ++analytics_stops_;
}

inline std::string RecordingInstallTelemetry::Property(const std::string& key) const {
  std::lock_guard<std::mutex> hold(lock_);
  // Uses find rather than operator[], so reading a missing key adds nothing and works from a const
  // method.
  auto it = properties_.find(key);
  return it == properties_.end() ? std::string() : it->second;
}

#endif  // QEL_TESTS_SUPPORT_RECORDING_TELEMETRY_H_
