// Which running range a free connection helps when no segment waits: the
// last seconds of a download should run as fast as its middle. A range whose
// connection has gone silent (a loss being recovered by a retransmission
// timeout, a lost request) or crawls at a fraction of the others' pace hands
// all its missing bytes over; otherwise the range that would finish last
// gives away the back part that a connection at the others' pace would
// fetch while it fetches the front, down to a floor.
#ifndef QEL_ENGINE_TAIL_PLAN_H_
#define QEL_ENGINE_TAIL_PLAN_H_

#include <cstdint>
#include <vector>

namespace ns_Drav {

// A running range as the monitor sees it.
struct RangeView {
  int64_t missing = 0;   // bytes not yet received
  int64_t received = 0;  // bytes received since its first byte
  int64_t activeMs = 0;  // since its first byte; 0 = none yet
  int64_t silentMs = 0;  // since its last byte, or since its start without one
};

struct TailRules {
  // A split moves at least this much.
  int64_t splitFloor = 256 * 1024;
  // Silent this long: the connection is recovering or lost; its bytes move.
  int64_t stallMs = 1000;
  // A range this many times slower than the average, after a second of
  // data, crawls: a fresh connection does better.
  int crawlFactor = 2;
  int64_t crawlAfterMs = 1000;
  // Bytes per second a connection of this download has made on average,
  // finished ones included; 0 = unknown.
  double connectionRate = 0;
};

// The silence after which a connection's bytes are better fetched anew: four
// round trips and a margin, at least a second, cover a fast retransmission
// and a busy machine, not repeated timeouts.
int64_t TailStallMs(int64_t roundTripMs);

enum class TailReason { kNone, kSilent, kCrawling, kSplit };

struct TailCut {
  int index = -1;    // the range to cut, -1 = none
  int64_t keep = 0;  // of its missing bytes, how many it keeps
  TailReason reason = TailReason::kNone;
};

TailCut PickTailCut(const std::vector<RangeView>& ranges, const TailRules& rules);

}  // namespace ns_Drav

#endif  // QEL_ENGINE_TAIL_PLAN_H_
