#include "engine/tail_plan.h"

#include <algorithm>

namespace ns_Drav {

namespace {

// A busy machine or server can hold a healthy connection silent for a few
// hundred milliseconds; a second is a timeout's work.
constexpr int64_t kMinimumStallMs = 1000;

// Bytes per second of a range, 0 when it has not been running long enough
// to tell.
double RateOf(const RangeView& range) {
  if (range.activeMs < 100 || range.received <= 0)
    return 0;
  return static_cast<double>(range.received) * 1000.0 / static_cast<double>(range.activeMs);
}

// The silent range with the most bytes at stake.
TailCut PickSilent(const std::vector<RangeView>& ranges, const TailRules& rules) {
  TailCut cut;
  int64_t most = 0;
  for (size_t i = 0; i < ranges.size(); ++i) {
    const RangeView& range = ranges[i];
    // Before its first byte a range may still be making its connection.
    int64_t stall = range.activeMs > 0 ? rules.stallMs : 2 * rules.stallMs;
    if (range.silentMs >= stall && range.missing > most) {
      most = range.missing;
      cut.index = static_cast<int>(i);
      cut.reason = TailReason::kSilent;
    }
  }
  return cut;
}

double AverageRate(const std::vector<RangeView>& ranges, int* paced) {
  double sum = 0;
  *paced = 0;
  for (const RangeView& range : ranges) {
    double rate = RateOf(range);
    sum += rate;
    *paced += rate > 0 ? 1 : 0;
  }
  return *paced > 0 ? sum / *paced : 0;
}

// Of `range`'s missing bytes, those it keeps so that it and a connection at
// `pace` end together; half when either pace is unknown.
int64_t KeepShare(const RangeView& range, double rate, double pace) {
  if (rate <= 0 || pace <= 0)
    return range.missing - range.missing / 2;
  return static_cast<int64_t>(static_cast<double>(range.missing) * rate / (rate + pace));
}

}  // namespace

int64_t TailStallMs(int64_t roundTripMs) {
  return std::max<int64_t>(kMinimumStallMs, 4 * roundTripMs + 200);
}

TailCut PickTailCut(const std::vector<RangeView>& ranges, const TailRules& rules) {
  TailCut cut = PickSilent(ranges, rules);
  if (cut.index >= 0)
    return cut;
  int paced = 0;
  double average = AverageRate(ranges, &paced);
  // One range alone has no peers to be slow against; the download's own
  // pace per connection stands in for them.
  double pace = std::max(paced > 1 ? average : 0.0, rules.connectionRate);
  // The range that would end last at its own pace; ranges without a pace
  // yet are taken at the average one.
  double latest = -1;
  for (size_t i = 0; i < ranges.size(); ++i) {
    const RangeView& range = ranges[i];
    double rate = RateOf(range);
    bool crawling =
        rate > 0 && range.activeMs >= rules.crawlAfterMs && rate * rules.crawlFactor < pace;
    int64_t keep = crawling ? 0 : KeepShare(range, rate, pace);
    if (!crawling && range.missing - keep < rules.splitFloor)
      continue;
    double seconds =
        static_cast<double>(range.missing) / (rate > 0 ? rate : (average > 0 ? average : 1.0));
    if (seconds > latest) {
      latest = seconds;
      cut.index = static_cast<int>(i);
      cut.keep = keep;
      cut.reason = crawling ? TailReason::kCrawling : TailReason::kSplit;
    }
  }
  return cut;
}

}  // namespace ns_Drav
