/*
 * Builds and sends the POSTs to the maker's service: the identifying headers, the
 * client-credentials token request, and the primary-then-secondary fallback. Every request goes
 * through Post, which joins base and path and calls CurlRequest with the service's TLS settings
 * and request timeout, then drops the HTTP status. Success is judged everywhere by
 * ServiceResultCode, a JSON "code" of 0, and a token is then taken from data.access_token.
 */
#include "service/service_access.h"

#include "foundation/json_object.h"
#include "foundation/log.h"
#include "net/curl_request.h"
#include "net/url_parts.h"
#include "service/service_endpoints.h"

namespace {

constexpr const char* kDefaultProductVersion = "4.0.5.0";
constexpr const char* kTokenBody =
    R"({"grant_type":"client_credentials","app_secret":"Zx8mWq3Nv7RtLp2Kb6Hc9Yd4Gf5Js1Ua0E"})";

// Returns the body alone; the status is collected into a local and discarded, so callers see only
// the answer's JSON code.
std::string Post(const ServiceSettings& service,
                 const std::string& base,
                 const std::string& path,
                 const std::vector<std::string>& headers,
                 const std::string& body) {
  int status = 0;
  return ns_Drav::CurlRequest(service.tls, ns_Drav::kRequestPost, ns_Drav::JoinUrl(base, path), headers,
                              true, false, body, &status, service.request_timeout_s);
}

// data.access_token of a token answer; empty when "data" is missing, null or
// holds no text under that key.
std::string AccessTokenOf(const std::string& body) {
  CJsonObject json;
  std::string token;
  // A body that does not parse, or whose "data" is null, yields an empty token, which callers take
  // as failure.
  if (!json.ParseText(body) || json.IsNullMember("data"))
    return token;
  json.Child("data").GetMember("access_token", token);
  return token;
}

}  // namespace

void BuildCommonHeaders(ServiceClientInfo& info, std::vector<std::string>* headers) {
  // The version is written into info itself, so later users of the same info see the value the
  // header carried.
  if (info.productVersion.empty())
    info.productVersion = kDefaultProductVersion;
  headers->push_back("X-Client-Sn: " + info.clientSn);
  headers->push_back("X-Client-Type: 1");
  headers->push_back("X-App-Key: " + info.appKey);
  headers->push_back("X-Prod-Id: " + std::to_string(info.productId));
  headers->push_back("X-Lang: " + info.lang);
  headers->push_back("X-Prod-Ver: " + info.productVersion);
  LOG_INFO("[INFO] x-lang=[%s]", info.lang.c_str());
}

std::string RequestAccessToken(const ServiceSettings& service, ServiceClientInfo& info) {
  std::vector<std::string> headers = {"Content-Type: application/json"};
  BuildCommonHeaders(info, &headers);
  // Unlike RequestStrategyToken, this asks only the primary base; a non-zero or missing code gives
  // an empty token with no retry.
  std::string answer = Post(service, service.primary_base, kTokenPath, headers, kTokenBody);
  if (ServiceResultCode(answer) != 0)
    return std::string();
  return AccessTokenOf(answer);
}

std::string RequestStrategyToken(const ServiceSettings& service,
                                 const std::string& productId,
                                 const std::string& clientSn,
                                 const std::string& productVersion) {
  // A fixed header set without X-Lang, built from the caller's strings rather than from a
  // ServiceClientInfo.
  std::vector<std::string> headers = {
      "X-Client-Type: 1",
      "Content-Type: application/json",
      "X-App-Key: c32b694858a2afedfdbf856f.demo",
      "X-Client-Sn: " + clientSn,
      "X-Prod-Id: " + productId,
      "X-Prod-Ver: " + productVersion,
  };
  std::string answer = PostWithFallback(service, kTokenPath, headers, kTokenBody);
  if (ServiceResultCode(answer) != 0) {
    LOG_ERROR("[ERROR] get token failed! result=[%s].", answer.c_str());
    return std::string();
  }
  return AccessTokenOf(answer);
}

std::string PostWithFallback(const ServiceSettings& service,
                             const std::string& path,
                             const std::vector<std::string>& headers,
                             const std::string& body,
                             SwitchLog log) {
  std::string answer = Post(service, service.primary_base, path, headers, body);
  // Only a parsed code of 0 counts as success; a transport failure, a non-JSON body and any
  // service error code all lead to the retry.
  if (ServiceResultCode(answer) == 0)
    return answer;
  if (log == SwitchLog::kWarn)
    LOG_WARN("[WARN] switch host domain.");
  // The secondary answer is returned unchecked, so callers must still test its code.
  return Post(service, service.secondary_base, path, headers, body);
}

std::string BearerHeader(const std::string& token) {
  return "Authorization: Bearer " + token;
}

int ServiceResultCode(const std::string& body) {
  CJsonObject json;
  int32_t code = -1;
  // code starts at -1 so that an absent member reads as failure; an answer whose code really is -1
  // looks the same.
  if (!json.ParseText(body) || !json.GetMember("code", code))
    return -1;
  return code;
}
