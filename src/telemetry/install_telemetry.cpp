#include "telemetry/install_telemetry.h"

#include <algorithm>

#include "foundation/json_object.h"

std::string ExtraInfoText(const std::string& key, const std::string& value, bool quoted) {
  CJsonObject item;
  item.AddMember(key, quoted ? value : std::string());
  std::string text = item.ToCompactText();
  if (quoted)
    return text;
  // A bare value: the key is escaped by the writer, the value is the caller's.
  return text.substr(0, text.size() - 3) + value + "}";
}

void RecordingInstallTelemetry::SetTrackProperty(const std::string& key, const std::string& value) {
  std::lock_guard<std::mutex> hold(lock_);
  properties_[key] = value;
}

void RecordingInstallTelemetry::SetTrackPropertyInt(const std::string& key, int32_t value) {
  SetTrackProperty(key, std::to_string(static_cast<uint32_t>(value)));
}

void RecordingInstallTelemetry::SetTrackPropertyInt64(const std::string& key, int64_t value) {
  SetTrackProperty(key, std::to_string(value));
}

void RecordingInstallTelemetry::AddExtraInfo(const std::string& key,
                                             const std::string& value,
                                             bool quoted) {
  std::string text = ExtraInfoText(key, value, quoted);
  std::lock_guard<std::mutex> hold(lock_);
  if (std::find(extra_info_.begin(), extra_info_.end(), text) == extra_info_.end())
    extra_info_.push_back(text);
}

void RecordingInstallTelemetry::CountHost(const std::string& address) {
  std::lock_guard<std::mutex> hold(lock_);
  ++hosts_[address];
}

void RecordingInstallTelemetry::CountUrl(const std::string& url) {
  std::lock_guard<std::mutex> hold(lock_);
  ++urls_[url];
}

void RecordingInstallTelemetry::SetDependentVersion(int product_id, const std::string& version) {
  std::lock_guard<std::mutex> hold(lock_);
  dependents_[product_id].version = version;
}

void RecordingInstallTelemetry::SetDependentTimes(int product_id, const DependentTimes& times) {
  std::lock_guard<std::mutex> hold(lock_);
  dependents_[product_id].times = times;
}

void RecordingInstallTelemetry::SetDependentDownloadError(int product_id, int error) {
  std::lock_guard<std::mutex> hold(lock_);
  dependents_[product_id].download_error = error;
}

void RecordingInstallTelemetry::ClearFirstInstall() {
  std::lock_guard<std::mutex> hold(lock_);
  first_install_ = false;
}

bool RecordingInstallTelemetry::IsFirstInstall() {
  std::lock_guard<std::mutex> hold(lock_);
  return first_install_;
}

void RecordingInstallTelemetry::SetInstallerLogPath(const std::string& path) {
  std::lock_guard<std::mutex> hold(lock_);
  installer_log_ = path;
}

void RecordingInstallTelemetry::ReportDownload(const DownloadReport& report) {
  std::lock_guard<std::mutex> hold(lock_);
  downloads_.push_back(report);
}

void RecordingInstallTelemetry::ReportInstall(const InstallReport& report) {
  std::lock_guard<std::mutex> hold(lock_);
  installs_.push_back(report);
}

void RecordingInstallTelemetry::ReportPop(const std::string& pop_name) {
  std::lock_guard<std::mutex> hold(lock_);
  pops_.push_back(pop_name);
}

void RecordingInstallTelemetry::ReportDns(const std::string& domain, const std::string& addresses) {
  std::lock_guard<std::mutex> hold(lock_);
  dns_.emplace_back(domain, addresses);
}

void RecordingInstallTelemetry::AutoReportErrorLog(bool with_installer_log,
                                                   const std::string& remark) {
  std::lock_guard<std::mutex> hold(lock_);
  error_reports_.push_back({with_installer_log, remark});
}

void RecordingInstallTelemetry::QueryRetentionOffer(const RetentionQuery& query) {
  std::lock_guard<std::mutex> hold(lock_);
  retention_.push_back(query);
}

void RecordingInstallTelemetry::ReportStartProduct(int code, const std::string& message) {
  std::lock_guard<std::mutex> hold(lock_);
  starts_.push_back({code, message});
}

void RecordingInstallTelemetry::ReportEvent(const std::string& name,
                                            const std::string& key,
                                            const std::string& value) {
  std::lock_guard<std::mutex> hold(lock_);
  events_.push_back({name, key, value});
}

std::string RecordingInstallTelemetry::Property(const std::string& key) const {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = properties_.find(key);
  return it == properties_.end() ? std::string() : it->second;
}
