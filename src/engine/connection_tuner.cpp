#include "engine/connection_tuner.h"

#include <algorithm>

#include "foundation/log.h"
#include "platform/tcp_stats.h"

namespace ns_Drav {

void ConnectionTuner::Reset(uint64_t nowMs, uint32_t tcpBytes) {
  window_ms_ = nowMs;
  window_tcp_ = tcpBytes;
  window_own_ = 0;
  window_failures_ = 0;
  last_rate_ = 0;
  last_step_ = 0;
  hold_ = 0;
}

void ConnectionTuner::StartWindow(const TunerSample& sample) {
  window_ms_ = sample.nowMs;
  window_tcp_ = sample.tcpBytes;
  window_own_ = sample.downloaded;
  window_failures_ = sample.failures;
}

int ConnectionTuner::Step(const TunerSample& sample) {
  if (sample.nowMs < window_ms_ + kWindowMs)
    return 0;
  if (sample.live < sample.target || sample.failures != window_failures_) {
    // Too few ranges to keep every connection busy, or failures: the rate
    // says nothing about the count.
    StartWindow(sample);
    last_rate_ = 0;
    last_step_ = 0;
    return 0;
  }
  uint32_t tcp = sample.tcpBytes - window_tcp_;  // wraps like the counter
  int64_t own = sample.downloaded - window_own_;
  double seconds = static_cast<double>(sample.nowMs - window_ms_) / 1000.0;
  double rate = static_cast<double>(own) / seconds;
  double ratio = tcp > own && tcp > 0 ? static_cast<double>(own) / tcp : 1.0;
  LOG_INFO("[INFO] thread_cnt=[%d], flow_rate=[%.02f].",
           std::min(sample.maxConcurrent, sample.target), ratio);
  int result = 0;
  bool room = sample.target < sample.maxConcurrent;
  if (ratio < 0.79 && room) {
    result = 1;
  } else if (last_step_ > 0 &&
             rate < last_rate_ * (1.0 + 0.5 * last_step_ / (sample.target - last_step_))) {
    // The last probe did not pay: back to where it started, for a while.
    result = sample.target - last_step_ >= sample.threadCount ? -last_step_ : 0;
    hold_ = kHoldWindows;
  } else if (hold_ > 0) {
    --hold_;
  } else if (room) {
    result = std::min(ProbeStep(sample.target), sample.maxConcurrent - sample.target);
  }
  last_rate_ = rate;
  last_step_ = result > 0 ? result : 0;
  StartWindow(sample);
  return result;
}

uint32_t ReceivedTcpBytes() {
  // The bytes themselves where the system counts them: merged segments
  // (GRO, loopback) carry up to 64 KiB each, so segments x 1460 would say
  // the line is idle while it is full.
  if (std::optional<uint64_t> octets = GetIpInOctets())
    return static_cast<uint32_t>(*octets);
  std::optional<uint64_t> segments = GetTcpInSegments();
  return segments ? static_cast<uint32_t>(*segments * 1460u) : 0;
}

}  // namespace ns_Drav
