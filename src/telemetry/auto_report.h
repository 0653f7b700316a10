// The automatic error report: the logs of a failed download or installation
// go to the service without asking the user. The caller decides when (once
// per distinct error).
#ifndef QEL_TELEMETRY_AUTO_REPORT_H_
#define QEL_TELEMETRY_AUTO_REPORT_H_

#include <string>

#include "telemetry/reporter_context.h"

// Uploads the program's log and, with `with_installer_log` (install
// failures), `installer_log` and its sub-package logs, under the server's
// version when it is known. Blocks until the service answered.
bool AutoReportErrorLog(const ReporterContext& context,
                        bool with_installer_log,
                        const std::string& remark,
                        const std::string& installer_log,
                        const std::string& server_version);

#endif  // QEL_TELEMETRY_AUTO_REPORT_H_
