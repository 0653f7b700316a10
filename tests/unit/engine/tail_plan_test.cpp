/*
 * Tests the plan for a connection that becomes free near the end of a download. TailStallMs turns
 * a measured round trip into the silence after which a range counts as stalled. PickTailCut
 * chooses which running range to split and how many of its bytes that range keeps, with -1 meaning
 * no split. In the cases, each RangeView reads as bytes left, bytes fetched, milliseconds of data,
 * and milliseconds since the last byte.
 */
#include "engine/tail_plan.h"

#include <gtest/gtest.h>

namespace ns_Drav {
namespace {

constexpr int64_t kKiB = 1024;

TEST(TailPlan, StallTimeCoversAFastRetransmissionAndABusyMachine) {
  // The result never falls below 1000 ms, which covers both 0 and 150, and it rises to 1400 for
  // 300.
  EXPECT_EQ(TailStallMs(0), 1000);  // loopback, or nothing measured yet
  EXPECT_EQ(TailStallMs(150), 1000);
  EXPECT_EQ(TailStallMs(300), 1400);
}

TEST(TailPlan, PicksTheRangeAFreeConnectionHelpsMost) {
  TailRules rules;  // 256 KiB floor
  // Silence beyond 250 ms stalls a range that already has data. A range without a first byte gets
  // twice that, 500 ms, as the 400 and 500 cases show.
  rules.stallMs = 250;
  struct Case {
    const char* what;
    std::vector<RangeView> ranges;
    int index;
    int64_t keep;
  };
  // The range expected to finish last is split in proportion to paces, so it keeps what it fetches
  // while a connection at the average pace fetches the rest. In the slow case, the average is
  // (4096 + 1500) / 2 KiB/s = 2865152 B/s and the slow pace is 1536000 B/s. So 1048576 × 1536000 /
  // (1536000 + 2865152) = 365952 after truncation. A split that leaves either part under the 256
  // KiB floor is skipped.
  const Case cases[] = {
      {"nothing runs", {}, -1, 0},
      {"a silent range hands over all its bytes, whatever its size",
       {{4096 * kKiB, 4096 * kKiB, 1000, 10}, {20 * kKiB, 100 * kKiB, 1000, 300}},
       1,
       0},
      {"of two silent ranges, the one with more at stake",
       {{100 * kKiB, 0, 1000, 300}, {300 * kKiB, 0, 1000, 900}, {200 * kKiB, 0, 1000, 400}},
       1,
       0},
      {"before its first byte a range may be connecting: twice the time",
       {{1024 * kKiB, 0, 0, 400}},
       0,
       512 * kKiB},
      {"a range without a first byte for twice the time has stalled",
       {{1024 * kKiB, 0, 0, 500}},
       0,
       0},
      {"the slow range ends last, though it has fewer bytes left; it keeps what it fetches "
       "while a connection at the average pace fetches the rest",
       {{2048 * kKiB, 4096 * kKiB, 1000, 0}, {1024 * kKiB, 1500 * kKiB, 1000, 0}},
       1,
       365952},
      {"a range at half the average pace keeps a third",
       {{2048 * kKiB, 3072 * kKiB, 1000, 0}, {3072 * kKiB, 1024 * kKiB, 1000, 0}},
       1,
       1024 * kKiB},
      {"an odd count keeps the larger half",
       {{1024 * kKiB + 1, 100 * kKiB, 1000, 0}},
       0,
       512 * kKiB + 1},
      {"a part under the floor is not worth a request",
       {{512 * kKiB - 1, 10 * kKiB, 1000, 0}},
       -1,
       0},
      {"exactly twice the floor is split", {{512 * kKiB, 10 * kKiB, 1000, 0}}, 0, 256 * kKiB},
      {"a range crawling below half the average pace hands over all its bytes",
       {{4096 * kKiB, 4096 * kKiB, 1000, 0},
        {4096 * kKiB, 4096 * kKiB, 1000, 0},
        {100 * kKiB, 10 * kKiB, 1000, 0}},
       2,
       0},
      {"not before a second of data",
       {{4096 * kKiB, 4096 * kKiB, 1000, 0}, {100 * kKiB, 1 * kKiB, 900, 0}},
       0,
       2795949},
      {"nor when it is the only paced range and the download's pace is unknown",
       {{100 * kKiB, 1 * kKiB, 5000, 0}, {3072 * kKiB, 0, 0, 0}},
       1,
       1536 * kKiB},
      {"a range without a pace yet is taken at the average one, and split in half",
       {{1024 * kKiB, 1024 * kKiB, 1000, 0}, {3072 * kKiB, 0, 50, 0}},
       1,
       1536 * kKiB},
  };
  // The last range left, crawling against the pace its finished peers had.
  TailRules paced = rules;
  paced.connectionRate = 1024 * kKiB;
  // The only range runs at 50 KiB/s, under half the 1024 KiB/s connectionRate, so it gives up
  // every byte and the reason is kCrawling.
  TailCut alone = PickTailCut({{300 * kKiB, 100 * kKiB, 2000, 0}}, paced);
  EXPECT_EQ(alone.index, 0);
  EXPECT_EQ(alone.keep, 0);
  EXPECT_EQ(alone.reason, TailReason::kCrawling);
  for (const Case& c : cases) {
    TailCut cut = PickTailCut(c.ranges, rules);
    EXPECT_EQ(cut.index, c.index) << c.what;
    EXPECT_EQ(cut.keep, c.keep) << c.what;
  }
}

}  // namespace
}  // namespace ns_Drav
