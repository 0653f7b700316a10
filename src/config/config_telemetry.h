// The telemetry calls that reading the product configuration and the
// server's runtime configuration make: the platform tracker's base address,
// dependents and common properties, the product-series post, the analytics
// event of the runtime configuration and the tracking identifier.
#ifndef QEL_CONFIG_CONFIG_TELEMETRY_H_
#define QEL_CONFIG_CONFIG_TELEMETRY_H_

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The analytics event "downloader_config": what the runtime configuration
// delivered and how its request ended.
struct ConfigReport {
  std::string name;
  std::string exe_name;
  int64_t pkg_size = 0;
  std::string pkg_url, pkg_md5;
  std::string x64_pkg_url, x64_pkg_md5;
  std::string arm64_pkg_url, arm64_pkg_md5;
  int error_code = 0;     // libcurl's result
  std::string error_msg;  // its text, empty for success
};

class IConfigTelemetry {
 public:
  virtual ~IConfigTelemetry() = default;
  virtual void SetTrackBaseAddress(const std::string& server_host) = 0;
  virtual void RegisterDependent(int product_id, bool forced) = 0;
  virtual void SetTrackProperty(const std::string& name, const std::string& value) = 0;
  virtual void PostProductSeries(const std::string& product_id, const std::string& client_sign) = 0;
  // A bound product's accepted MD5 values, joined with ",".
  virtual void RegisterDependentMd5(int product_id, const std::string& md5_list) = 0;
  virtual void ReportConfig(const ConfigReport& report) = 0;
  // Asks for the product's tracking identifier and keeps it for the process.
  virtual void UpdateTrackingId(const std::string& product_id) = 0;
};

// Reports nothing: for callers that run without telemetry.
class NullConfigTelemetry : public IConfigTelemetry {
 public:
  void SetTrackBaseAddress(const std::string&) override {}
  void RegisterDependent(int, bool) override {}
  void SetTrackProperty(const std::string&, const std::string&) override {}
  void PostProductSeries(const std::string&, const std::string&) override {}
  void RegisterDependentMd5(int, const std::string&) override {}
  void ReportConfig(const ConfigReport&) override {}
  void UpdateTrackingId(const std::string&) override {}
};

#endif  // QEL_CONFIG_CONFIG_TELEMETRY_H_
