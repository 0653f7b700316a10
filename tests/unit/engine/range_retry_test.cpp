#include "engine/range_retry.h"

#include <gtest/gtest.h>

namespace ns_Drav {
namespace {

TEST(RestartPause, DoublesWithEachFailureInARowUpToItsCap) {
  EngineTiming timing;  // 100 ms, at most 3200 ms
  const struct {
    int failuresInARow;
    int64_t pauseMs;
  } cases[] = {{-1, 0},   {0, 0},    {1, 100},  {2, 200},        {3, 400},
               {5, 1600}, {6, 3200}, {7, 3200}, {1000000, 3200}, {INT32_MAX, 3200}};
  for (const auto& c : cases)
    EXPECT_EQ(RestartPauseMs(c.failuresInARow, timing), c.pauseMs) << c.failuresInARow;
}

TEST(RestartPause, FollowsTheTimingItIsGiven) {
  EngineTiming timing;
  timing.restartPauseMs = 10;
  timing.restartPauseMaxMs = 25;  // not a power of two of the first pause
  EXPECT_EQ(RestartPauseMs(1, timing), 10);
  EXPECT_EQ(RestartPauseMs(2, timing), 20);
  EXPECT_EQ(RestartPauseMs(3, timing), 25);
  timing.restartPauseMs = 5000;  // a first pause above the cap is cut to it
  EXPECT_EQ(RestartPauseMs(1, timing), 25);
  timing.restartPauseMs = 0;  // no pauses at all
  EXPECT_EQ(RestartPauseMs(1000000, timing), 0);
}

}  // namespace
}  // namespace ns_Drav
