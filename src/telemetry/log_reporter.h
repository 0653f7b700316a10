// The log upload of the automatic error report: the logs go to the
// downloader's upload path, then the client is whitelisted and the report
// over the uploaded files is sent.
#ifndef QEL_TELEMETRY_LOG_REPORTER_H_
#define QEL_TELEMETRY_LOG_REPORTER_H_

#include <string>
#include <vector>

#include "telemetry/base_reporter.h"

class CLogReporter : public CBaseReporter {
 public:
  using CBaseReporter::CBaseReporter;

  bool UploadFile(const std::string& path) override;
  // Whitelists the client (a failure is only logged), then sends the report;
  // false for an empty list or an answer other than "code" 0.
  bool Report(const std::vector<std::string>& uploaded) override;

  // Sent as "remark" when not empty.
  void SetRemark(const std::string& remark) { remark_ = remark; }

 private:
  // {"client_sign", "pid", "version"}, the start of both bodies.
  void AddClientMembers(CJsonObject& body) const;

  std::string remark_;
};

#endif  // QEL_TELEMETRY_LOG_REPORTER_H_
