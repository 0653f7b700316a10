/*
 * Counts failures per kind under one lock and derives from each count whether that failure is
 * logged.
 */
#include "engine/failure_repeats.h"

#include <cstdint>

namespace ns_Drav {

int FailureRepeats::Count(const std::string& kind) {
  std::lock_guard<std::mutex> hold(lock_);
  int& count = counts_[kind];
  if (count < INT32_MAX)
    ++count;
  // count & (count - 1) is 0 only for powers of two: 64 & 63 = 0, but 65 & 64 = 64.
  bool power_of_two = (count & (count - 1)) == 0;
  return count <= kLoggedInFull || power_of_two ? count : 0;
}

std::string FailureRepeats::Suffix(int number) {
  if (number <= kLoggedInFull)
    return "";
  return " (repeated " + std::to_string(number) + " times)";
}

}  // namespace ns_Drav
