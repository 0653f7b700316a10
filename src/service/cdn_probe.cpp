/*
 * Measures CDN throughput by asking libcurl for a byte range of the package, counting the bytes
 * the write callback receives and dividing by the wall time the transfer took. ProbeCdnBandwidth
 * sets up one easy handle with the service's TLS settings, the range and the time limits, runs it
 * once, and hands the byte count and elapsed time to ProbeThroughput. A transfer cut off by the
 * time limit still yields a figure. Any other curl failure, or a zero result, returns 0 and leaves
 * the out parameters at 0.
 */
#include "service/cdn_probe.h"

#include <cinttypes>

#include "foundation/log.h"
#include "net/curl_setup.h"
#include "platform/clock.h"

namespace {

// libcurl write callback: adds the chunk's length to the int64_t that CURLOPT_WRITEDATA points at
// and drops the data itself; returning the full length tells curl to go on.
size_t CountBytes(char*, size_t size, size_t count, void* counter) {
  *static_cast<int64_t*>(counter) += static_cast<int64_t>(size * count);
  return size * count;
}

}  // namespace

// Example: 5,000,000 bytes in 2.5 s gives 2.0. Under a millisecond the division would give an
// unbounded figure, so it yields 0 instead, which callers take as no measurement.
double ProbeThroughput(int64_t bytes, double elapsedSeconds) {
  if (elapsedSeconds < 0.001 || bytes <= 0)
    return 0;
  return static_cast<double>(bytes) / elapsedSeconds / 1000000.0;
}

double ProbeCdnBandwidth(const ServiceSettings& service,
                         const std::string& url,
                         int probeSizeMb,
                         int maxProbeTimeS,
                         double* elapsedSeconds,
                         int64_t* receivedBytes) {
  // The outputs are zeroed first so that every early return leaves them at 0.
  if (elapsedSeconds)
    *elapsedSeconds = 0;
  if (receivedBytes)
    *receivedBytes = 0;
  if (url.empty() || probeSizeMb <= 0 || maxProbeTimeS <= 0) {
    LOG_WARN("[WARN] ProbeCdnBandwidth, invalid params, probe_size_mb=[%d], max_probe_time_s=[%d]",
             probeSizeMb, maxProbeTimeS);
    return 0;
  }
  ns_Drav::EnsureCurlGlobalInit();
  ns_Drav::CurlEasy easy(curl_easy_init());
  if (!easy) {
    LOG_ERROR("[ERROR] ProbeCdnBandwidth, curl init failed!");
    return 0;
  }
  CURL* handle = easy.get();
  // HTTP ranges are inclusive: a 4 MiB probe asks for bytes 0 to 4,194,303, that is 4 × 1048576 −
  // 1. The product is formed in 64 bits so that large sizes do not overflow int.
  int64_t last_byte = static_cast<int64_t>(probeSizeMb) * 1048576 - 1;
  ns_Drav::CurlList headers({"Range: bytes=0-" + std::to_string(last_byte), "connection: close"});
  int64_t bytes = 0;
  // The probe is timed against a real CDN: its certificate is checked like
  // every other.
  ns_Drav::ApplyTransferSafety(handle, service.tls);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  // An error page is no measure of the package's throughput.
  curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &CountBytes);
  // bytes lives on this stack frame; curl writes to it only during curl_easy_perform below.
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &bytes);
  curl_easy_setopt(handle, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT,
                   static_cast<long>(service.probe_connect_timeout_s));
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(maxProbeTimeS));
  // Without signals, curl does not use SIGALRM for its timeouts, which matters when several
  // threads run transfers.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);

  LOG_INFO("[INFO] ProbeCdnBandwidth, start, url=[%s], probe_size_mb=[%d], max_time_s=[%d]",
           url.c_str(), probeSizeMb, maxProbeTimeS);
  // Timing starts just before perform, so handle setup is not counted, while connect and TLS time
  // are.
  uint64_t started = GetTickCountMs();
  CURLcode result = curl_easy_perform(handle);
  double elapsed = static_cast<double>(GetTickCountMs() - started) / 1000.0;
  // A timeout is the expected end of a probe that could not finish its range in time, so the bytes
  // counted so far still give a throughput.
  if (result != CURLE_OK && result != CURLE_OPERATION_TIMEDOUT) {
    LOG_WARN("[WARN] ProbeCdnBandwidth, curl failed, code=[%d], elapsed_s=[%.3f]", result, elapsed);
    return 0;
  }
  double throughput = ProbeThroughput(bytes, elapsed);
  if (throughput <= 0) {
    LOG_WARN("[WARN] ProbeCdnBandwidth, no data, bytes=[%" PRId64 "], elapsed_s=[%.3f]", bytes,
             elapsed);
    return 0;
  }
  // The outputs are set only once a positive throughput exists.
  if (elapsedSeconds)
    *elapsedSeconds = elapsed;
  if (receivedBytes)
    *receivedBytes = bytes;
  LOG_INFO("[INFO] ProbeCdnBandwidth, done, bytes=[%" PRId64
           "], elapsed_s=[%.3f], "
           "throughput_mbps=[%.2f], curl_code=[%d]",
           bytes, elapsed, throughput, result);
  return throughput;
}
