/*
 * Gets the product's tracking id from the product web service, and when the reply carries none
 * makes one locally as the MD5 of the product id, the current Unix time and a random number.
 */
#include "telemetry/tracking_id.h"

#include <cinttypes>
#include <cstdint>

#include "foundation/digest.h"
#include "foundation/log.h"
#include "net/curl_request.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "telemetry/analytics_batch.h"

namespace {

uint32_t RandomNumber() {
  uint32_t value = 0;
  // If the system's random source fails, the first eight hex digits of an MD5 of weaker entropy
  // stand in.
  if (!CryptoRandomBytes(&value, sizeof value)) {
    std::string seed = Md5Hex(WeakEntropy());
    value = static_cast<uint32_t>(std::stoul(seed.substr(0, 8), nullptr, 16));
  }
  return value;
}

std::string LocalTrackingId(const std::string& product_id) {
  auto timestamp = static_cast<uint32_t>(UnixTimeSeconds());
  uint32_t random = RandomNumber();
  // E.g. product "pid", time 1000 and random 7 give the seed "pid_1000_7".
  std::string seed = product_id + "_" + std::to_string(timestamp) + "_" + std::to_string(random);
  std::string tid = Md5Hex(seed, false);
  LOG_INFO("[INFO] generate local tid: pid=[%s], timestamp=[%u], random=[%u], tid=[%s]",
           product_id.c_str(), timestamp, random, tid.c_str());
  return tid;
}

}  // namespace

std::string TrackingIdFromReply(const std::string& reply) {
  // A plain substring search, so "\"code\":05" passes too, and the "code" member may appear
  // anywhere in the reply.
  if (reply.find("\"code\":0") == std::string::npos)
    return std::string();
  const std::string key = "\"data\":\"";
  size_t at = reply.find(key);
  if (at == std::string::npos)
    return std::string();
  at += key.size();
  // Escapes are not handled: the id ends at the first double quote.
  size_t end = reply.find('"', at);
  if (end == std::string::npos)
    return std::string();
  return reply.substr(at, end - at);
}

std::string GetTrackingId(const std::string& product_id, const TrackingIdOptions& options) {
  std::string url =
      options.base + "api/v1/prodweb/trk?pid=" + PercentEncode(product_id) + "&os=Windows";
  LOG_INFO("[INFO] get tid: %s", url.c_str());
  int status = 0;
  std::string reply = ns_Drav::CurlRequest(options.tls, ns_Drav::kRequestGet, url, {}, true, false,
                                           "", &status, options.timeout_seconds);
  LOG_INFO("[INFO] response tid: %s", reply.c_str());
  std::string tid = TrackingIdFromReply(reply);
  // A failed request, an error code or a reply without "data" all lead to the local id.
  return tid.empty() ? LocalTrackingId(product_id) : tid;
}
