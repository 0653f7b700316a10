/*
 * Runs the three strategy queries, each a fresh token request followed by a GET to the secondary
 * base, and keeps their answers per product id. Each method first checks its cache under lock_,
 * releases the lock for the network round trip, and takes it again only to store the result. Two
 * threads asking for the same uncached id may therefore both query, and emplace keeps whichever
 * record was stored first. Preheat and slice answers are read with the json_scan helpers from the
 * "data" part; failures return default records and are not cached.
 */
#include "service/strategy_queries.h"

#include <curl/curl.h>

#include <charconv>
#include <cinttypes>

#include "foundation/log.h"
#include "net/curl_request.h"
#include "net/url_parts.h"
#include "service/json_scan.h"
#include "service/service_access.h"
#include "service/service_endpoints.h"

namespace {

// The body and curl result code of one GET; callers check curl_code for a timeout before they read
// the body.
struct Answer {
  std::string body;
  int curl_code = 0;
};

// One strategy query to the secondary base: token, then the GET with the
// bearer, logged under `name`.
Answer Query(const ServiceSettings& service,
             const char* name,
             const std::string& path_and_query,
             int productId,
             const std::string& clientSn,
             int timeout_s) {
  // The URL is built and logged before the token request, which goes out with its own fallback.
  std::string url = ns_Drav::JoinUrl(service.secondary_base, path_and_query);
  LOG_INFO("[INFO] %s, url=[%s]", name, url.c_str());
  // An empty token from a failed request is still sent, as an empty bearer, and the GET then
  // decides the outcome.
  std::string token = RequestStrategyToken(service, std::to_string(productId), clientSn, "1.1.1");
  Answer answer;
  answer.body = ns_Drav::CurlRequest(service.tls, ns_Drav::kRequestGet, url, {BearerHeader(token)},
                                     true, false, std::string(), &answer.curl_code, timeout_s);
  LOG_INFO("[INFO] %s, response=[%s]", name, answer.body.c_str());
  return answer;
}

}  // namespace

// std::to_chars ignores the locale, so 3.14159 always becomes "3.14". A value too large for 64
// characters in fixed notation, such as 1e300, makes it fail, and the result is then "0.00".
std::string FormatThroughput(double throughput) {
  char text[64];
  auto result = std::to_chars(text, text + sizeof(text), throughput, std::chars_format::fixed, 2);
  if (result.ec != std::errc())
    return "0.00";
  return std::string(text, result.ptr);
}

std::vector<int> StrategyQueries::GetRelationProductIds(int productId,
                                                        const std::string& clientSn) {
  {
    // The braces end the lock before Query, so a slow network call never blocks other threads'
    // cache reads.
    std::lock_guard<std::mutex> hold(lock_);
    auto cached = relation_ids_.find(productId);
    if (cached != relation_ids_.end()) {
      LOG_INFO("[INFO] GetRelationProductIds, use cache, product_id=[%d], relation_count=[%d]",
               productId, static_cast<int>(cached->second.size()));
      return cached->second;
    }
  }
  Answer answer =
      Query(settings_, "GetRelationProductIds", kRelationPidPath + std::to_string(productId),
            productId, clientSn, settings_.request_timeout_s);
  // An answer failing HasSuccessText returns an empty list and caches nothing, so a later call
  // asks again.
  if (!HasSuccessText(answer.body)) {
    LOG_WARN("[WARN] GetRelationProductIds, api error, product_id=[%d], response=[%s]", productId,
             answer.body.c_str());
    return {};
  }
  std::vector<int> ids = ParseRelationIds(answer.body);
  LOG_INFO("[INFO] GetRelationProductIds, success, product_id=[%d], relation_count=[%d]", productId,
           static_cast<int>(ids.size()));
  // An empty list is not cached, so a product without relations is asked for on every call.
  if (!ids.empty()) {
    std::lock_guard<std::mutex> hold(lock_);
    relation_ids_.emplace(productId, ids);
    LOG_INFO("[INFO] GetRelationProductIds, cache saved, product_id=[%d]", productId);
  }
  return ids;
}

PreheatConfig StrategyQueries::GetPreheatConfig(int productId,
                                                int64_t packageSize,
                                                const std::string& clientSn) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    auto cached = preheat_.find(productId);
    if (cached != preheat_.end()) {
      const PreheatConfig& c = cached->second;
      LOG_INFO(
          "[INFO] GetPreheatConfig, use cache, product_id=[%d], preheat_file_size_mb=[%d], "
          "max_probe_time_s=[%d], hit_strategy=[%d]",
          productId, c.preheatFileSizeMb, c.maxProbeTimeS, c.hitStrategy ? 1 : 0);
      return c;
    }
  }
  std::string query = std::string(kPreheatPath) + "?pid=" + std::to_string(productId) +
                      "&package_size=" + std::to_string(packageSize);
  Answer answer = Query(settings_, "GetPreheatConfig", query, productId, clientSn,
                        settings_.strategy_timeout_s);
  // A timed-out GET is checked before the body, so it is logged as a skip rather than as an API
  // error; nothing is cached and a later call tries again.
  if (answer.curl_code == CURLE_OPERATION_TIMEDOUT) {
    LOG_WARN(
        "[WARN] GetPreheatConfig, timeout (5s), skip. product_id=[%d], "
        "package_size_mb=[%" PRId64 "]",
        productId, packageSize);
    return {};
  }
  if (!HasSuccessText(answer.body)) {
    LOG_WARN("[WARN] GetPreheatConfig, api error, product_id=[%d], package_size_mb=[%" PRId64
             "], curl_code=[%d], response=[%s]",
             productId, packageSize, answer.curl_code, answer.body.c_str());
    return {};
  }
  std::string_view data;
  if (!FindDataPart(answer.body, &data))
    return {};
  PreheatConfig c;
  c.preheatFileSizeMb = FindJsonInt(data, "preheat_file_size_mb");
  c.maxProbeTimeS = FindJsonInt(data, "max_probe_time_s");
  c.version = FindJsonString(data, "version");
  c.hitStrategy = FindJsonBool(data, "hit_strategy");
  // valid depends only on the probe time, so a preheatFileSizeMb of 0 still counts. The record is
  // cached whether valid or not, so an invalid answer is never asked for again.
  c.valid = c.maxProbeTimeS >= 1;
  LOG_INFO(
      "[INFO] GetPreheatConfig, success, product_id=[%d], preheat_file_size_mb=[%d], "
      "max_probe_time_s=[%d], version=[%s], hit_strategy=[%d]",
      productId, c.preheatFileSizeMb, c.maxProbeTimeS, c.version.c_str(), c.hitStrategy ? 1 : 0);
  // emplace leaves an existing entry untouched: if another thread stored this id meanwhile, its
  // record stays in the cache and this call still returns its own.
  std::lock_guard<std::mutex> hold(lock_);
  preheat_.emplace(productId, c);
  return c;
}

SliceStrategy StrategyQueries::GetSliceStrategy(int64_t packageSize,
                                                const std::string& clientSn,
                                                double throughput,
                                                int productId) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Slices are cached by product id alone, so a later call with another throughput or package
    // size gets the first answer.
    auto cached = slice_.find(productId);
    if (cached != slice_.end()) {
      const SliceStrategy& s = cached->second;
      LOG_INFO(
          "[INFO] GetSliceStrategy, use cache, product_id=[%d], slice_count=[%d], "
          "concurrency=[%d], hit_strategy=[%d]",
          productId, s.sliceCount, s.concurrency, s.hitStrategy ? 1 : 0);
      return s;
    }
  }
  // FormatThroughput always writes a '.' as decimal point: 12.5 is sent as "12.50".
  std::string query = std::string(kSliceStrategyPath) + "?pid=" + std::to_string(productId) +
                      "&throughput_mbps=" + FormatThroughput(throughput) +
                      "&package_size=" + std::to_string(packageSize);
  Answer answer = Query(settings_, "GetSliceStrategy", query, productId, clientSn,
                        settings_.strategy_timeout_s);
  if (answer.curl_code == CURLE_OPERATION_TIMEDOUT) {
    LOG_WARN(
        "[WARN] GetSliceStrategy, timeout (5s), skip. product_id=[%d], "
        "throughput_mbps=[%.2f], package_size_mb=[%" PRId64 "]",
        productId, throughput, packageSize);
    return {};
  }
  if (!HasSuccessText(answer.body)) {
    LOG_WARN(
        "[WARN] GetSliceStrategy, api error, product_id=[%d], throughput_mbps=[%.2f], "
        "package_size_mb=[%" PRId64 "], curl_code=[%d], response=[%s]",
        productId, throughput, packageSize, answer.curl_code, answer.body.c_str());
    return {};
  }
  std::string_view data;
  if (!FindDataPart(answer.body, &data))
    return {};
  SliceStrategy s;
  s.sliceCount = FindJsonInt(data, "slice_count");
  s.concurrency = FindJsonInt(data, "concurrency");
  s.sliceUpperLimit = FindJsonInt(data, "slice_upper_limit");
  s.targetSliceSize = FindJsonInt(data, "target_slice_size");
  s.version = FindJsonString(data, "version");
  s.hitStrategy = FindJsonBool(data, "hit_strategy");
  s.networkTierLabel = FindJsonString(data, "network_tier_label");
  s.packageTierMinMb = FindJsonString(data, "package_tier_min_mb");
  s.packageTierMaxMb = FindJsonString(data, "package_tier_max_mb");
  // valid is set once "data" exists, even when every field is missing and reads as 0 or empty.
  s.valid = true;
  LOG_INFO(
      "[INFO] GetSliceStrategy, success, product_id=[%d], slice_count=[%d], "
      "concurrency=[%d], slice_upper_limit=[%d], target_slice_size=[%d], version=[%s], "
      "hit_strategy=[%d], network_tier=[%s], package_tier_min_mb=[%s], "
      "package_tier_max_mb=[%s]",
      productId, s.sliceCount, s.concurrency, s.sliceUpperLimit, s.targetSliceSize,
      s.version.c_str(), s.hitStrategy ? 1 : 0, s.networkTierLabel.c_str(),
      s.packageTierMinMb.c_str(), s.packageTierMaxMb.c_str());
  std::lock_guard<std::mutex> hold(lock_);
  slice_.emplace(productId, s);
  return s;
}
