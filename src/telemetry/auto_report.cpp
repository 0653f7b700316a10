/*
 * Builds a one-off log reporter, sets the server version only when one is known, adds the remark,
 * sends the logs and returns whether the send succeeded.
 */
#include "telemetry/auto_report.h"

#include "foundation/log.h"
#include "telemetry/log_reporter.h"

bool AutoReportErrorLog(const ReporterContext& context,
                        bool with_installer_log,
                        const std::string& remark,
                        const std::string& installer_log,
                        const std::string& server_version) {
  LOG_INFO("[INFO] auto report error log, remark=[%s].", remark.c_str());
  CLogReporter reporter(context);
  if (!server_version.empty())
    reporter.SetProductVersion(server_version);
  reporter.SetRemark(remark);
  // An empty string adds no installer logs, so only the program's own log is sent.
  bool result = reporter.SendLogs(with_installer_log ? installer_log : std::string());
  LOG_INFO("[INFO] auto report error log, result=[%d].", result ? 1 : 0);
  return result;
}
