// Clocks: a millisecond tick count for measuring intervals, and the wall
// clock for time stamps.
#ifndef QEL_PLATFORM_CLOCK_H_
#define QEL_PLATFORM_CLOCK_H_

#include <cstdint>
#include <ctime>

// Milliseconds of the monotonic clock: never jumps with the wall clock, so
// differences of two readings are true durations.
uint64_t GetTickCountMs();

// Seconds since 1970 by the wall clock.
int64_t UnixTimeSeconds();

// The wall clock now in the local time zone.
std::tm LocalTimeNow();

// Milliseconds since 1970 by the wall clock.
int64_t UnixTimeMs();

// `seconds` since 1970 in the local time zone.
std::tm LocalTimeAt(int64_t seconds);

// How far the local time zone is ahead of UTC now, in seconds (east
// positive).
long UtcOffsetSeconds();

#endif  // QEL_PLATFORM_CLOCK_H_
