// Where the maker's REST service is, how its TLS peers are checked and how
// long its callers wait. Whoever builds the service client fills it from the
// endpoints resource; tests point it at the test world and shorten the waits.
#ifndef QEL_SERVICE_SERVICE_SETTINGS_H_
#define QEL_SERVICE_SERVICE_SETTINGS_H_

#include <string>

#include "net/curl_setup.h"

struct ServiceSettings {
  // Scheme, host and optional path; request paths are appended.
  std::string primary_base;
  std::string secondary_base;  // the fallback, and the strategy queries' base
  ns_Drav::TlsSettings tls;
  int request_timeout_s = 10;  // tokens, posts, relation ids
  int strategy_timeout_s = 5;  // preheat and slice strategy
  int probe_connect_timeout_s = 5;
};

#endif  // QEL_SERVICE_SERVICE_SETTINGS_H_
