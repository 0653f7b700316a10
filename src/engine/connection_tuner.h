// How many connections a download keeps busy, judged from what the link
// gives. Every window of half a second the tuner compares the download's bytes
// with the machine's received bytes and with its own rate of the window
// before: when others share the line it claims one more connection; when it
// has the line it probes with more and keeps them only while they pay.
#ifndef QEL_ENGINE_CONNECTION_TUNER_H_
#define QEL_ENGINE_CONNECTION_TUNER_H_

#include <cstdint>

namespace ns_Drav {

struct TunerSample {
  uint64_t nowMs = 0;      // monotonic
  int64_t downloaded = 0;  // the download's bytes of this attempt
  uint32_t tcpBytes = 0;   // the machine's received bytes, modulo 2^32
  int target = 0;          // connections the download means to keep busy
  int live = 0;            // connections running now
  int failures = 0;        // ranges of this attempt that failed so far
  int threadCount = 0;     // connections at the start of the attempt
  int maxConcurrent = 0;   // the upper bound
};

class ConnectionTuner {
 public:
  static constexpr int64_t kWindowMs = 500;
  // A probe adds a sixth of the target, at least two: a short download
  // reaches what the link gives within a few windows.
  static int ProbeStep(int target) { return target / 6 > 2 ? target / 6 : 2; }
  // Windows to wait after a probe that did not pay.
  static constexpr int kHoldWindows = 5;

  // Whether a window has passed, so that Step would judge.
  bool Due(uint64_t nowMs) const { return nowMs >= window_ms_ + kWindowMs; }
  // Starts the first window.
  void Reset(uint64_t nowMs, uint32_t tcpBytes);

  // The change of the target, once per window: +1 when others take more than
  // a fifth of the line, a probe step (ProbeStep) to probe, the probe back when the last probe did
  // not raise the rate by half a connection's share, else 0. Windows in
  // which fewer connections run than the target (the tail, restarts) are
  // not judged, nor windows in which a range failed (more connections do not
  // help against a server in trouble).
  int Step(const TunerSample& sample);

 private:
  void StartWindow(const TunerSample& sample);

  uint64_t window_ms_ = 0;
  uint32_t window_tcp_ = 0;
  int64_t window_own_ = 0;
  int window_failures_ = 0;
  double last_rate_ = 0;  // bytes per second of the last judged window
  int last_step_ = 0;     // the probe of the last judged window
  int hold_ = 0;
};

// The machine's received bytes, modulo 2^32: the IP layer's count, else
// TCP segments x 1460; 0 when unknown.
uint32_t ReceivedTcpBytes();

}  // namespace ns_Drav

#endif  // QEL_ENGINE_CONNECTION_TUNER_H_
