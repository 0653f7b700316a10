/*
 * Tests FailureRepeats, which keeps a running count for each failure text. Count returns that
 * count for the first kLoggedInFull repeats and for each power of two after them, and 0 otherwise,
 * so callers log only those. Suffix turns a returned count into the repeat note added to the log
 * line.
 */
#include "engine/failure_repeats.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace ns_Drav {
namespace {

TEST(FailureRepeats, LogsTheFirstInFullThenEachPowerOfTwoWithItsCount) {
  FailureRepeats repeats;
  std::vector<int> logged;
  for (int i = 0; i < 300; ++i) {
    // Over 300 calls of one kind, numbers past kLoggedInFull are returned only at 64, 128 and 256.
    int number = repeats.Count("curl=18 http=206");
    if (number != 0)
      logged.push_back(number);
  }
  std::vector<int> expected;
  for (int n = 1; n <= FailureRepeats::kLoggedInFull; ++n)
    expected.push_back(n);
  expected.insert(expected.end(), {64, 128, 256});
  EXPECT_EQ(logged, expected);
  // Another kind has a count of its own.
  EXPECT_EQ(repeats.Count("stall"), 1);
  // Suffix is empty for counts up to kLoggedInFull and names the count after that.
  EXPECT_EQ(FailureRepeats::Suffix(1), "");
  EXPECT_EQ(FailureRepeats::Suffix(FailureRepeats::kLoggedInFull), "");
  EXPECT_EQ(FailureRepeats::Suffix(64), " (repeated 64 times)");
}

TEST(FailureRepeats, CountsFromManyThreadsWithoutLosingOne) {
  FailureRepeats repeats;
  std::mutex lock;
  std::multiset<int> logged;
  std::vector<std::thread> threads;
  // Four threads make 1000 calls each on one kind. The multiset would show a number handed out
  // twice or a number lost.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        int number = repeats.Count("curl=56 http=0");
        std::lock_guard<std::mutex> hold(lock);
        if (number != 0)
          logged.insert(number);
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  // 4000 failures: each number is handed out once, the last is 2048.
  std::multiset<int> expected;
  for (int n = 1; n <= FailureRepeats::kLoggedInFull; ++n)
    expected.insert(n);
  expected.insert({64, 128, 256, 512, 1024, 2048});
  EXPECT_EQ(logged, expected);
  // The 4001st call is no power of two, so Count returns 0.
  EXPECT_EQ(repeats.Count("curl=56 http=0"), 0);  // the 4001st
}

}  // namespace
}  // namespace ns_Drav
