// The one post at start-up that tells the service which product this
// installer brings.
#ifndef QEL_TELEMETRY_PRODUCT_SERIES_H_
#define QEL_TELEMETRY_PRODUCT_SERIES_H_

#include <string>

#include "service/service_settings.h"

// {"product_id":123, "client_sign":"..."} with the product id as bare digits
// (0 when `product_id` is not a plain decimal number) and the sign as a JSON
// string.
std::string ProductSeriesBody(const std::string& product_id, const std::string& client_sign);

// Posts that body with a token of its own; true when the service answered
// "code" 0.
bool PostProductSeries(const ServiceSettings& service,
                       const std::string& product_id,
                       const std::string& client_sign);

#endif  // QEL_TELEMETRY_PRODUCT_SERIES_H_
