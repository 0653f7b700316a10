/*
 * Every method takes lock_, so engine callbacks and main-thread reads see counters that belong
 * together.
 */
#include "fetch_tally.h"

#include <algorithm>

void FetchTally::Resumed(int64_t present) {
  std::lock_guard<std::mutex> hold(lock_);
  // Only a resume before any progress or ended attempt counts as bytes already there.
  if (!began_)
    already_ = present;
  start_ = present;
  now_ = present;
}

void FetchTally::Progress(int64_t downloaded) {
  std::lock_guard<std::mutex> hold(lock_);
  now_ = downloaded;
  began_ = true;
}

void FetchTally::AttemptEnded() {
  std::lock_guard<std::mutex> hold(lock_);
  // Clamped at zero: start 100 and now 40 add nothing.
  ended_ += std::max<int64_t>(now_ - start_, 0);
  start_ = 0;
  now_ = 0;
  began_ = true;
}

int64_t FetchTally::received() const {
  std::lock_guard<std::mutex> hold(lock_);
  return ended_ + std::max<int64_t>(now_ - start_, 0);
}

int64_t FetchTally::alreadyThere() const {
  std::lock_guard<std::mutex> hold(lock_);
  return already_;
}
