#include "engine/connection_tuner.h"

#include <gtest/gtest.h>

namespace ns_Drav {
namespace {

constexpr int64_t kMB = 1000 * 1000;

// Feeds one window after another: each row is a window of half a second with
// the download's and the machine's bytes in it, the connections running,
// and the change the tuner must make. The target follows the changes.
struct Window {
  int64_t own;
  int64_t machine;
  int live;  // -1: as many as the target
  int change;
  int failed = 0;  // ranges that failed in the window
};

void Replay(const char* what, const std::vector<Window>& windows, int target = 24) {
  ConnectionTuner tuner;
  tuner.Reset(1000, 0);
  TunerSample sample;
  sample.nowMs = 1000;
  sample.threadCount = 24;
  sample.maxConcurrent = 48;
  sample.target = target;
  for (size_t i = 0; i < windows.size(); ++i) {
    const Window& w = windows[i];
    // Half a window says nothing yet.
    sample.nowMs += 250;
    sample.live = w.live < 0 ? sample.target : w.live;
    EXPECT_EQ(tuner.Step(sample), 0) << what << ", window " << i;
    sample.nowMs += 250;
    sample.downloaded += w.own;
    sample.tcpBytes += static_cast<uint32_t>(w.machine);
    sample.failures += w.failed;
    int change = tuner.Step(sample);
    EXPECT_EQ(change, w.change) << what << ", window " << i;
    sample.target += change;
  }
}

TEST(ConnectionTuner, ProbesWhileMoreConnectionsPay) {
  Replay("a lossy link: every probe (a sixth of the target) raises the rate",
         {{24 * kMB, 25 * kMB, -1, 4}, {28 * kMB, 29 * kMB, -1, 4}, {32 * kMB, 33 * kMB, -1, 5}});
  Replay("a full line: the probe does not pay and is taken back, then held",
         {{24 * kMB, 25 * kMB, -1, 4},
          {24 * kMB, 25 * kMB, -1, -4},
          {24 * kMB, 25 * kMB, -1, 0},
          {24 * kMB, 25 * kMB, -1, 0},
          {24 * kMB, 25 * kMB, -1, 0},
          {24 * kMB, 25 * kMB, -1, 0},
          {24 * kMB, 25 * kMB, -1, 0},
          {24 * kMB, 25 * kMB, -1, 4}});
  Replay("a probe must bring half a connection's share each: 5% more is noise",
         {{24 * kMB, 25 * kMB, -1, 4}, {25200 * 1000, 25 * kMB, -1, -4}});
  Replay("small counts probe by two", {{6 * kMB, 6 * kMB, -1, 2}}, 6);
  Replay("never past the upper bound", {{24 * kMB, 25 * kMB, -1, 1}, {26 * kMB, 27 * kMB, -1, 0}},
         47);
}

TEST(ConnectionTuner, ClaimsAConnectionWhenOthersShareTheLine) {
  Replay("others take half of the machine's bytes",
         {{10 * kMB, 20 * kMB, -1, 1}, {10 * kMB, 20 * kMB, -1, 1}});
  Replay("but not past the upper bound", {{10 * kMB, 20 * kMB, -1, 0}}, 48);
}

TEST(ConnectionTuner, JudgesNoWindowWithIdleConnectionsOrFailures) {
  Replay("the tail: fewer ranges than connections",
         {{24 * kMB, 25 * kMB, 10, 0}, {1 * kMB, 25 * kMB, 10, 0}, {24 * kMB, 25 * kMB, -1, 4}});
  Replay("a server in trouble: no probe, and no judging of the last one",
         {{24 * kMB, 25 * kMB, -1, 4},
          {1 * kMB, 2 * kMB, -1, 0, 3},
          {1 * kMB, 2 * kMB, -1, 0, 1},
          {24 * kMB, 25 * kMB, -1, 4}});
}

TEST(ConnectionTuner, CountsAcrossTheWrapOfTheMachineCounter) {
  ConnectionTuner tuner;
  tuner.Reset(0, 0xFFFFFF00u);
  TunerSample sample;
  sample.nowMs = 1000;
  sample.target = sample.live = sample.threadCount = 24;
  sample.maxConcurrent = 48;
  // 0x100 + 99 744 bytes of the machine's, 5000 of ours: others' traffic.
  sample.downloaded = 5000;
  sample.tcpBytes = 99744u;
  EXPECT_EQ(tuner.Step(sample), 1);
}

}  // namespace
}  // namespace ns_Drav
