// What a log or support reporter needs to know of its surroundings: the
// service, who is asking, and where the files it may upload live.
#ifndef QEL_TELEMETRY_REPORTER_CONTEXT_H_
#define QEL_TELEMETRY_REPORTER_CONTEXT_H_

#include <string>

#include "service/service_settings.h"

struct ReporterContext {
  ServiceSettings service;  // both bases, TLS, request timeout
  std::string client_sign;  // GetClientSign of the brand
  std::string own_version;  // GetOwnVersion
  // The program's own log (on Linux GetPrivateTempFolder() + "hvQEL.log").
  std::string own_log_path;
  // GetPrivateTempFolder(), with a trailing "/": the only folder whose
  // files are uploaded.
  std::string private_folder;
  // The installer's own id at the service ("X-Prod-Id" and "pid").
  std::string service_product_id = "14424";
};

#endif  // QEL_TELEMETRY_REPORTER_CONTEXT_H_
