// How a range whose try failed is tried again: at once after a try that
// brought real progress, else after a pause that grows while the tries keep
// bringing next to nothing, so that a server that cuts every answer short
// is not asked a thousand times a second.
#ifndef QEL_ENGINE_RANGE_RETRY_H_
#define QEL_ENGINE_RANGE_RETRY_H_

#include <cstdint>

#include "engine/engine_timing.h"

namespace ns_Drav {

// A try that wrote less than this to the file is no real progress. A fresh
// connection gets about 14, 29 and 58 KiB in its first three round trips
// (TCP's slow start from ten segments), and each new try pays for its
// connection and request again: below 64 KiB a try has spent as many round
// trips on starting as on bytes, and a 1 GiB file would take more than
// 16 000 requests.
constexpr int64_t kRealProgressBytes = 64 * 1024;

// The pause before the next try of a range whose last `failuresInARow`
// tries brought no real progress: none after a try that did, then
// timing.restartPauseMs, doubling up to timing.restartPauseMaxMs.
int64_t RestartPauseMs(int failuresInARow, const EngineTiming& timing);

// What the next try of a failed range carries over from the one before.
struct RangeRetry {
  int failuresInARow = 0;
  int64_t pauseMs = 0;
  // The failure stayed out of the log (it repeats); so does the new try's start.
  bool quiet = false;
};

}  // namespace ns_Drav

#endif  // QEL_ENGINE_RANGE_RETRY_H_
