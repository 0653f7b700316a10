// The property sets of the reporter's events.
#include "telemetry/analytics_reporter.h"

// Shared by ReportCrash and TryReportCrash. "error_msg" is always sent as an empty text.
PropertySet CrashProperties(const CrashRecord& crash) {
  PropertySet set;
  set.SetText("crashaddr", CrashAddressText(crash.address));
  set.SetText("crashoffset", std::to_string(crash.offset));
  set.SetText("crashfilename", crash.module);
  set.SetText("crashsection", crash.section);
  set.SetNumber("error_code", crash.code);
  set.SetText("error_msg", "");
  return set;
}

void AnalyticsReporter::ReportEvent(const std::string& name,
                                    const std::string& key,
                                    const std::string& value) {
  PropertySet set;
  // With an empty key the event carries only the super properties, as "downloader_startup" does.
  if (!key.empty())
    set.SetText(key, value);
  // Each Report operation ends in Queue, which may start the sender thread and returns without
  // waiting for delivery.
  Queue(name, std::move(set));
}

void AnalyticsReporter::ReportPop(const std::string& pop_name) {
  PropertySet set;
  set.SetText("pop_name", pop_name);
  Queue("downloader_pop", std::move(set));
}

void AnalyticsReporter::ReportClick(const std::string& pop_name,
                                    const std::string& button,
                                    int progress) {
  PropertySet set;
  set.SetText("pop_name", pop_name);
  // Optional fields are left out rather than sent empty. There is no "button" when it is empty and
  // no "progress_rate" when progress is 0, so a real progress of 0 looks the same as none.
  if (!button.empty())
    set.SetText("button", button);
  if (progress != 0)
    set.SetNumber("progress_rate", progress);
  Queue("downloader_click", std::move(set));
}

void AnalyticsReporter::ReportCoverClick(const std::string& version, const std::string& button) {
  PropertySet set;
  // Cover clicks share "downloader_click" with ReportClick and are told apart by the fixed pop
  // name "downloader_cover".
  set.SetText("pop_name", "downloader_cover");
  set.SetText("cover_version", version);
  set.SetText("button", button);
  Queue("downloader_click", std::move(set));
}

void AnalyticsReporter::ReportConfig(const ConfigReport& report) {
  PropertySet set;
  set.SetText("name", report.name);
  set.SetText("exe_name", report.exe_name);
  set.SetNumber("pkg_size", report.pkg_size);
  // Text values such as these URLs are checked later by the client. One over 8192 bytes, or not
  // valid UTF-8, is left out of the record while the rest of the event is still sent.
  set.SetText("pkg_url", report.pkg_url);
  set.SetText("pkg_md5", report.pkg_md5);
  set.SetText("x64_pkg_url", report.x64_pkg_url);
  set.SetText("x64_pkg_md5", report.x64_pkg_md5);
  set.SetText("arm64_pkg_url", report.arm64_pkg_url);
  set.SetText("arm64_pkg_md5", report.arm64_pkg_md5);
  set.SetNumber("error_code", report.error_code);
  set.SetText("error_msg", report.error_msg);
  Queue("downloader_config", std::move(set));
}

void AnalyticsReporter::ReportDns(const std::string& domain, const std::string& address) {
  PropertySet set;
  set.SetText("domain", domain);
  set.SetText("ip", address);
  Queue("downloader_dns", std::move(set));
}

void AnalyticsReporter::ReportDownload(const DownloadReport& r) {
  PropertySet set;
  set.SetText("type", r.type);
  set.SetText("state", r.state);
  set.SetText("domain", r.domain);
  set.SetNumber("resumedown", r.resumedown);
  set.SetNumber("times", r.times);
  set.SetNumber("speed", r.speed);
  set.SetNumber("duration", r.duration);
  set.SetNumber("error_code", r.error_code);
  set.SetText("error_msg", r.error_msg);
  set.SetNumber("thread", r.thread);
  set.SetNumber("buffer", r.buffer);
  // "is_timeout" and, further down, "chunk_size" go as text, unlike the numeric fields around
  // them.
  set.SetText("is_timeout", r.is_timeout);
  set.SetText("package_tier", r.package_tier);
  set.SetText("strategy_version", r.strategy_version);
  set.SetText("network_tier", r.network_tier);
  set.SetNumber("chunk_cnt", r.chunk_cnt);
  set.SetText("chunk_size", r.chunk_size);
  set.SetNumber("concurrency_cnt", r.concurrency_cnt);
  set.SetNumber("preheat_file_size", r.preheat_file_size);
  Queue("downloader_download", std::move(set));
}

void AnalyticsReporter::ReportInstall(const InstallReport& r) {
  PropertySet set;
  set.SetText("type", r.type);
  set.SetText("state", r.state);
  set.SetNumber("times", r.times);
  set.SetNumber("speed", r.speed);
  set.SetNumber("duration", r.duration);
  set.SetNumber("error_code", r.code);
  set.SetText("error_msg", r.error_msg);
  // The flag is sent as the number 1 or 0.
  set.SetNumber("is_first_install", r.first_install ? 1 : 0);
  Queue("downloader_install", std::move(set));
}

void AnalyticsReporter::ReportCrash(const CrashRecord& crash) {
  // Goes through Queue and may wait for queue_lock. TryReportCrash builds the same properties
  // without waiting.
  Queue("downloader_crash", CrashProperties(crash));
}

void AnalyticsReporter::ReportStartProduct(int code, const std::string& message) {
  PropertySet set;
  // The same "error_code" and "error_msg" pair the config, download and install events carry.
  set.SetNumber("error_code", code);
  set.SetText("error_msg", message);
  Queue("start_product", std::move(set));
}

void AnalyticsReporter::ReportRedeemFailed(const std::string& page, int error) {
  PropertySet set;
  set.SetText("page", page);
  // The key here is "error", not "error_code" as in the other events.
  set.SetNumber("error", error);
  Queue("redeem_failed", std::move(set));
}
