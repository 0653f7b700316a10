// A configuration telemetry double that keeps what it is given and sends
// nothing.
#ifndef QEL_TESTS_SUPPORT_RECORDING_CONFIG_TELEMETRY_H_
#define QEL_TESTS_SUPPORT_RECORDING_CONFIG_TELEMETRY_H_

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "config/config_telemetry.h"

// Each override stores its arguments in the public field that matches it, for a test to read once
// the code under test has run. None of these methods takes a lock.
class RecordingConfigTelemetry : public IConfigTelemetry {
 public:
  void SetTrackBaseAddress(const std::string& server_host) override { base_address = server_host; }
  // Each call adds one pair of product id and forced flag, in call order, and repeats are kept.
  void RegisterDependent(int product_id, bool forced) override {
    dependents.emplace_back(product_id, forced);
  }
  // A later value for the same name replaces the earlier one, so only the last value of each name
  // stays.
  void SetTrackProperty(const std::string& name, const std::string& value) override {
    properties[name] = value;
  }
  // Kept in call order as pairs of product id and client sign.
  void PostProductSeries(const std::string& product_id, const std::string& client_sign) override {
    series_posts.emplace_back(product_id, client_sign);
  }
  void RegisterDependentMd5(int product_id, const std::string& md5_list) override {
    dependent_md5.emplace_back(product_id, md5_list);
  }
  // The whole report is pushed as given, one entry per call.
  void ReportConfig(const ConfigReport& report) override { config_reports.push_back(report); }
  void UpdateTrackingId(const std::string& product_id) override {
    tracking_id_requests.push_back(product_id);
  }

  std::string base_address;
  std::vector<std::pair<int, bool>> dependents;
  std::map<std::string, std::string> properties;
  std::vector<std::pair<std::string, std::string>> series_posts;
  std::vector<std::pair<int, std::string>> dependent_md5;
  std::vector<ConfigReport> config_reports;
  std::vector<std::string> tracking_id_requests;
};

#endif  // QEL_TESTS_SUPPORT_RECORDING_CONFIG_TELEMETRY_H_
