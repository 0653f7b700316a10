/*
 * Builds and posts the body that tells the service which product this installer brings. A strategy
 * token is requested for every post. The body is written by hand around a JSON-escaped client
 * sign. Success depends only on the answer's code, and both outcomes are logged.
 */
#include "telemetry/product_series.h"

#include <vector>

#include "foundation/json_object.h"
#include "foundation/log.h"
#include "service/service_access.h"
#include "telemetry/decimal_id.h"

std::string ProductSeriesBody(const std::string& product_id, const std::string& client_sign) {
  // The service expects exactly one blank after the comma, so only the
  // string value comes from the JSON writer: {"client_sign":"..."}.
  CJsonObject sign;
  sign.AddMember("client_sign", client_sign);
  std::string sign_text = sign.ToCompactText();
  // `substr(1)` drops the writer's opening brace. For example, product "123" and sign "abc" give
  // `{"product_id":123, "client_sign":"abc"}`, while product "12a" gives 0.
  return "{\"product_id\":" + std::to_string(DecimalOrZero(product_id)) + ", " +
         sign_text.substr(1);
}

bool PostProductSeries(const ServiceSettings& service,
                       const std::string& product_id,
                       const std::string& client_sign) {
  // Each call asks for a fresh token; no token is reused between posts.
  std::string token = RequestStrategyToken(service, product_id, client_sign, "1.1.1");
  std::vector<std::string> headers = {"Content-Type: application/json", BearerHeader(token)};
  std::string answer = PostWithFallback(service, "/v1/product/series", headers,
                                        ProductSeriesBody(product_id, client_sign));
  // Any nonzero code logs the full answer and returns false.
  if (ServiceResultCode(answer) != 0) {
    LOG_ERROR("[ERROR] post info failed! result=[%s].", answer.c_str());
    return false;
  }
  LOG_INFO("[INFO] post info ok.");
  return true;
}
