/*
 * Wrappers over clock_gettime, time and localtime_r. They give monotonic milliseconds, wall-clock
 * seconds and milliseconds, and broken-down local time.
 */
#include "platform/clock.h"

#include <time.h>

uint64_t GetTickCountMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Nanoseconds are truncated: 5 s plus 999999999 ns reads as 5999 ms.
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

int64_t UnixTimeSeconds() {
  return static_cast<int64_t>(time(nullptr));
}

std::tm LocalTimeNow() {
  time_t now = time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

int64_t UnixTimeMs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::tm LocalTimeAt(int64_t seconds) {
  time_t when = static_cast<time_t>(seconds);
  std::tm local{};
  localtime_r(&when, &local);
  return local;
}

long UtcOffsetSeconds() {
  // tm_gmtoff is the offset that localtime_r fills into struct tm.
  return LocalTimeNow().tm_gmtoff;
}
