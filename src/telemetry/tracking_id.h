// The product's tracking identifier from the product web service, or a
// locally made one when the service gives none.
#ifndef QEL_TELEMETRY_TRACKING_ID_H_
#define QEL_TELEMETRY_TRACKING_ID_H_

#include <string>

#include "net/curl_setup.h"

struct TrackingIdOptions {
  std::string base;  // the product web service, ending in "/"
  ns_Drav::TlsSettings tls;
  int timeout_seconds = 10;
};

std::string GetTrackingId(const std::string& product_id, const TrackingIdOptions& options);

// The identifier of a reply: the text after "code":0 ... "data":" up to the
// next double quote; empty when the reply has none.
std::string TrackingIdFromReply(const std::string& reply);

#endif  // QEL_TELEMETRY_TRACKING_ID_H_
