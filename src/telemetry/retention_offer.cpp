/*
 * Asks the service's primary base which retention offer applies, and applies for it with an e-mail
 * address. QueryRetentionOffer stores the caller's identity and query version under lock_, sends a
 * GET to the recovery path, and on success keeps the offer's id and kind in atomics and its title
 * and text under the lock. ApplyRetentionOffer then POSTs to the recovery path extended by the id
 * of the last successful query, so it needs a query first; before one the id is 0. Both build
 * their headers through Headers.
 */
#include "telemetry/retention_offer.h"

#include <utility>

#include "foundation/json_object.h"
#include "foundation/log.h"
#include "net/curl_request.h"
#include "net/curl_text.h"
#include "net/url_parts.h"

namespace {

constexpr const char* kRecoveryPath = "/v1/product/downloader/recovery";

}  // namespace

RetentionOfferClient::RetentionOfferClient(RetentionOfferOptions options)
    : service_(std::move(options.service)), client_(std::move(options.client)) {}

// Copies client_ out under the lock and asks for the token without holding it, so a slow token
// request never blocks the offer's getters.
std::vector<std::string> RetentionOfferClient::Headers(const char* content_type) {
  ServiceClientInfo client;
  {
    std::lock_guard<std::mutex> hold(lock_);
    client = client_;
  }
  std::string token = RequestAccessToken(service_, client);
  std::vector<std::string> headers = {BearerHeader(token)};
  if (content_type)
    headers.push_back(std::string("Content-Type: ") + content_type);
  BuildCommonHeaders(client, &headers);
  std::lock_guard<std::mutex> hold(lock_);
  // Only productVersion of the working copy is stored back into client_; its other fields are
  // dropped.
  client_.productVersion = client.productVersion;
  return headers;
}

bool RetentionOfferClient::QueryRetentionOffer(int product_id,
                                               const std::string& product_version,
                                               const std::string& client_sign,
                                               const std::string& query_version) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    client_.productId = product_id;
    client_.productVersion = product_version;
    client_.clientSn = client_sign;
    query_version_ = query_version;
  }
  // The query version is escaped before it is appended, so spaces or "&" in it cannot split the
  // query string.
  std::string url = ns_Drav::JoinUrl(service_.primary_base, kRecoveryPath) +
                    "?version=" + EscapeUrlValue(query_version);
  std::vector<std::string> headers = Headers(nullptr);
  LOG_INFO("[INFO] query redeem request = %s", url.c_str());
  int status = 0;
  std::string body =
      ns_Drav::CurlRequest(service_.tls, ns_Drav::kRequestGet, url, headers, false, false,
                           std::string(), &status, service_.request_timeout_s);
  LOG_INFO("[INFO] query redeem response = %s", body.c_str());

  int code = ServiceResultCode(body);
  CJsonObject answer(body);
  // An offer needs both "code" 0 and a "data" object; a zero code without one returns false.
  if (code == 0 && answer.Child("data").IsObject()) {
    CJsonObject& data = answer.Child("data");
    int64_t id = 0;
    // Both start at their empty values: 0 and kNone.
    int32_t kind = kNone;
    data.GetMember("id", id);
    data.GetMember("type", kind);
    std::string title, content;
    if (data.Child("tips").IsObject()) {
      data.Child("tips").GetMember("title", title);
      data.Child("tips").GetMember("content", content);
    }
    // Id and kind are stored while the lock is held, together with the title and text.
    std::lock_guard<std::mutex> hold(lock_);
    id_.store(id);
    kind_.store(kind);
    title_ = std::move(title);
    content_ = std::move(content);
    return true;
  }
  // The zero-code case without a "data" object returns false without an error line.
  if (code != 0)
    LOG_ERROR("[ERROR] query retention strategy failed! err=[%d].", code);
  return false;
}

int RetentionOfferClient::ApplyRetentionOffer(const std::string& email) {
  // Uses the id of the last successful query, e.g. 42 gives ".../recovery/42/apply".
  std::string url = ns_Drav::JoinUrl(service_.primary_base, kRecoveryPath) + "/" +
                    std::to_string(id_.load()) + "/apply";
  std::vector<std::string> headers = Headers("application/json");
  CJsonObject request;
  request.AddMember("email", email);
  int status = 0;
  std::string body =
      ns_Drav::CurlRequest(service_.tls, ns_Drav::kRequestPost, url, headers, false, false,
                           request.ToCompactText(), &status, service_.request_timeout_s);
  int code = ServiceResultCode(body);
  if (code != 0) {
    std::string msg;
    CJsonObject(body).GetMember("msg", msg);
    LOG_ERROR("[ERROR] apply auth failed! err=[%d][%s].", code, msg.c_str());
  } else {
    LOG_INFO("[INFO] apply auth success.");
  }
  // Stored whether or not the call succeeded, so apply_result() tells the last attempt's code.
  apply_result_.store(code);
  return code;
}

std::string RetentionOfferClient::GetOfferTitle() const {
  std::lock_guard<std::mutex> hold(lock_);
  return title_;
}

std::string RetentionOfferClient::GetOfferContent() const {
  std::lock_guard<std::mutex> hold(lock_);
  return content_;
}
