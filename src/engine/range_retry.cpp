/*
 * Computes the pause before a failed range's next try.
 */
#include "engine/range_retry.h"

#include <algorithm>

namespace ns_Drav {

int64_t RestartPauseMs(int failuresInARow, const EngineTiming& timing) {
  if (failuresInARow <= 0)
    return 0;
  int64_t most = std::max<int64_t>(timing.restartPauseMaxMs, 0);
  int64_t pause = std::clamp<int64_t>(timing.restartPauseMs, 0, most);
  // With 250 and 4000 ms, three failures give 250, then 500, then 1000 ms.
  for (int i = 1; i < failuresInARow && pause > 0 && pause < most; ++i)
    pause = std::min(pause * 2, most);
  return pause;
}

}  // namespace ns_Drav
