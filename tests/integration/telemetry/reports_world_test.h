// What the reporters' tests against the test world share: the service
// fixture, a private folder of the test's own, and readers of what the
// service received.
#ifndef QEL_TESTS_INTEGRATION_TELEMETRY_REPORTS_WORLD_TEST_H_
#define QEL_TESTS_INTEGRATION_TELEMETRY_REPORTS_WORLD_TEST_H_

#include <string>
#include <vector>

#include "../service/service_world_test.h"
#include "telemetry/reporter_context.h"

const std::string kLogUpload = "/v1/product/downloader/upload-log-file";
const std::string kTicketUpload = "/v1/crm/ticket/file/upload";

class ReportsWorldTest : public ServiceWorldTest {
 protected:
  void SetUp() override {
    ServiceWorldTest::SetUp();
    context_.service = settings_;
    context_.client_sign = "{0A1B2C3D-SIGN}";
    context_.own_version = "2.3.4.5";
    context_.own_log_path = Private("hvQEL.log");
    context_.private_folder = private_.path();
  }

  std::string Private(const std::string& name) const { return private_.path() + name; }

  // The requests whose paths end in `ending`, in order.
  std::vector<ServiceRequest> Requests(const std::string& ending) const {
    std::vector<ServiceRequest> found;
    for (ServiceRequest& r : service_.Journal()) {
      if (r.path.size() >= ending.size() &&
          r.path.compare(r.path.size() - ending.size(), ending.size(), ending) == 0)
        found.push_back(std::move(r));
    }
    return found;
  }

  // The file names the service said it received, in the order of the
  // uploads, read back from the array `key` of a report body.
  static std::vector<std::string> FileNames(const std::string& body, const std::string& key) {
    std::vector<std::string> names;
    CJsonObject json(body);
    CJsonObject& files = json.Child(key);
    for (int i = 0; i < files.ArraySize(); ++i) {
      std::string name;
      files.Child(i).GetMember("file_name", name);
      names.push_back(name);
    }
    return names;
  }

  TempDir private_;
  ReporterContext context_;
};

#endif  // QEL_TESTS_INTEGRATION_TELEMETRY_REPORTS_WORLD_TEST_H_
