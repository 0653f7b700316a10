/*
 * Checks RetryPolicy, which turns each finished download or install into a RetryStep saying
 * whether to retry, skip, exit or fail, with any delay, close type and info pair to report. All
 * packages share one budget of kMaxTotalRetries places, and each package also has its own counter:
 * an atomic the caller owns, which the policy raises when a retry is queued. A download is decided
 * and queued in one call. An install is decided by OnInstallFinished and queued later by
 * QueueInstallRetry, in the order FailInstall follows. TakeRetryList hands over the queued package
 * ids in grant order and empties the list.
 */
#include "install/retry_policy.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Package types passed to OnDownloadFinished. In the first table only the product type turns
// result 13 into an exit, and type 0 acts like neither type.
constexpr int kDependent = 1;
constexpr int kProduct = 2;

// Runs an install failure through the policy the way the caller does:
// decide, then (after the delay) queue.
RetryStep FailInstall(RetryPolicy& policy,
                      int product_id,
                      int code,
                      std::atomic<int32_t>& retries,
                      bool must_install = true) {
  // The per-package count goes in by value, so deciding alone leaves it unchanged. Only
  // QueueInstallRetry raises it and appends product_id to the list.
  RetryStep step = policy.OnInstallFinished(code, retries.load(), must_install);
  if (step.action == RetryAction::kRetry)
    policy.QueueInstallRetry(product_id, &retries);
  return step;
}

TEST(RetryPolicy, DownloadResultsWithoutRetry) {
  struct Case {
    int type;
    int result;
    RetryAction action;
    int close_type;
  } cases[] = {
      {kProduct, 0, RetryAction::kNone, 0},    {kProduct, 1, RetryAction::kNone, 0},
      {kDependent, 1, RetryAction::kNone, 0},  {kProduct, 13, RetryAction::kExit, 11},
      {kDependent, 13, RetryAction::kNone, 0}, {0, 13, RetryAction::kNone, 0},
  };
  // Each case gets a fresh policy so no earlier case can use up the shared budget. None of these
  // results may touch the counter, the total or the list.
  for (const Case& c : cases) {
    RetryPolicy policy(false);
    std::atomic<int32_t> retries{0};
    RetryStep step = policy.OnDownloadFinished(5793, c.type, c.result, &retries);
    EXPECT_EQ(step.action, c.action) << c.type << "/" << c.result;
    EXPECT_EQ(step.closeType, c.close_type) << c.type << "/" << c.result;
    EXPECT_EQ(step.infoKey, "") << c.type << "/" << c.result;
    EXPECT_EQ(retries, 0);
    EXPECT_EQ(policy.totalRetries(), 0);
    EXPECT_TRUE(policy.TakeRetryList().empty());
  }
}

TEST(RetryPolicy, DownloadFailuresQueueUntilEightRetries) {
  RetryPolicy policy(false);
  std::atomic<int32_t> retries{0};
  // Result 4 is retried with no delay, and infoValue carries the running count, "1" through "8".
  for (int i = 1; i <= kMaxTotalRetries; ++i) {
    RetryStep step = policy.OnDownloadFinished(5793, kProduct, 4, &retries);
    ASSERT_EQ(step.action, RetryAction::kRetry) << i;
    EXPECT_EQ(step.infoKey, "retry");
    EXPECT_EQ(step.infoValue, std::to_string(i));
    EXPECT_FALSE(step.changeSaveFolder);
    EXPECT_EQ(step.delayMs, 0);
  }
  EXPECT_EQ(retries, kMaxTotalRetries);
  EXPECT_EQ(policy.TakeRetryList(), std::vector<int>(kMaxTotalRetries, 5793));
  // TakeRetryList empties the list, so a second take returns nothing.
  EXPECT_TRUE(policy.TakeRetryList().empty());

  // The ninth failure finds every shared place used. The step is final, and neither the counter
  // nor the list changes.
  RetryStep step = policy.OnDownloadFinished(5793, kProduct, 4, &retries);
  EXPECT_EQ(step.action, RetryAction::kFinalFailure);
  EXPECT_EQ(step.closeType, 0);
  EXPECT_EQ(step.infoKey, "");
  EXPECT_EQ(retries, kMaxTotalRetries);
  EXPECT_EQ(policy.totalRetries(), kMaxTotalRetries);
  EXPECT_TRUE(policy.TakeRetryList().empty());
}

TEST(RetryPolicy, DiskFullAsksForAnotherFolderOnRetryAndOnFinalFailure) {
  RetryPolicy policy(false);
  std::atomic<int32_t> retries{0};
  // Result 10 asks for another save folder both on each retry and on the final failure after
  // eight.
  RetryStep step = policy.OnDownloadFinished(7, kDependent, 10, &retries);
  EXPECT_EQ(step.action, RetryAction::kRetry);
  EXPECT_TRUE(step.changeSaveFolder);
  for (int i = 1; i < kMaxTotalRetries; ++i)
    policy.OnDownloadFinished(7, kDependent, 10, &retries);
  step = policy.OnDownloadFinished(7, kDependent, 10, &retries);
  EXPECT_EQ(step.action, RetryAction::kFinalFailure);
  EXPECT_TRUE(step.changeSaveFolder);
}

TEST(RetryPolicy, InstallBudgetsFollowTheCodeCategory) {
  struct Case {
    int code;
    std::vector<int> delays;  // one per allowed retry
    std::string info;
  } cases[] = {
      {2, {500}, ""},
      {5, {500}, ""},
      {1, {2000, 4000}, "1"},
      {3, {2000, 4000}, "3"},
      {4, {2000, 4000}, "4"},
      {6, {1000, 2000}, ""},
      {7, {3000, 6000, 9000}, "error7_wait"},
      {8, {5000, 10000, 10000}, "error8_pending"},
      {12, {1000, 2000, 3000}, ""},
      {-1, {1000, 2000, 3000}, ""},
  };
  // The length of delays is each code's own budget: code 2 allows one retry and code 7 three. Code
  // 8 repeats 10000 instead of doubling. install_recover is expected only where an info value is.
  for (const Case& c : cases) {
    RetryPolicy policy(false);
    std::atomic<int32_t> retries{0};
    for (int delay : c.delays) {
      RetryStep step = FailInstall(policy, 42, c.code, retries);
      ASSERT_EQ(step.action, RetryAction::kRetry) << c.code;
      EXPECT_EQ(step.delayMs, delay) << c.code;
      EXPECT_EQ(step.infoKey, c.info.empty() ? "" : "install_recover") << c.code;
      EXPECT_EQ(step.infoValue, c.info) << c.code;
    }
    EXPECT_EQ(retries, static_cast<int>(c.delays.size())) << c.code;
    EXPECT_EQ(policy.TakeRetryList(), std::vector<int>(c.delays.size(), 42)) << c.code;

    // The code's own budget is spent while the shared total (at most 3) is still below eight, so
    // the step is final anyway.
    RetryStep step = FailInstall(policy, 42, c.code, retries);
    EXPECT_EQ(step.action, RetryAction::kFinalFailure) << c.code;
    EXPECT_EQ(step.infoKey, "") << c.code;
    EXPECT_EQ(policy.totalRetries(), static_cast<int>(c.delays.size())) << c.code;
  }
  RetryPolicy policy(false);
  // Code 0 is a success, so it gets no retry and nothing is counted.
  EXPECT_EQ(policy.OnInstallFinished(0, 0, true).action, RetryAction::kNone);
  EXPECT_EQ(policy.totalRetries(), 0);
}

TEST(RetryPolicy, EightRetriesInAllEndEvenWithBudgetLeft) {
  RetryPolicy policy(false);
  std::atomic<int32_t> product_downloads{0}, dependent_downloads{0};
  std::atomic<int32_t> dependent_installs{0}, product_installs{0};
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(policy.OnDownloadFinished(2, kProduct, 4, &product_downloads).action,
              RetryAction::kRetry);
  for (int i = 0; i < 2; ++i)
    ASSERT_EQ(policy.OnDownloadFinished(1, kDependent, 4, &dependent_downloads).action,
              RetryAction::kRetry);
  // 3 + 2 + 3 = 8 retries across three counters fill the shared total. The list keeps the order in
  // which they were granted.
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(FailInstall(policy, 1, 7, dependent_installs).action, RetryAction::kRetry);
  ASSERT_EQ(policy.totalRetries(), kMaxTotalRetries);
  EXPECT_EQ(policy.TakeRetryList(), (std::vector<int>{2, 2, 2, 1, 1, 1, 1, 1}));

  // The product's installer has its whole budget, and still fails the run.
  EXPECT_EQ(FailInstall(policy, 2, 8, product_installs).action, RetryAction::kFinalFailure);
  EXPECT_EQ(product_installs, 0);
  // The product download counter stays at 3, because a refused retry is not counted.
  EXPECT_EQ(policy.OnDownloadFinished(2, kProduct, 4, &product_downloads).action,
            RetryAction::kFinalFailure);
  EXPECT_EQ(product_downloads, 3);
  EXPECT_EQ(policy.totalRetries(), kMaxTotalRetries);
}

TEST(RetryPolicy, EndOfRetriesByModeAndPackage) {
  struct Case {
    const char* name;
    bool fork_mode;
    bool tray_exit;
    bool must_install;
    RetryAction download;  // a product download without retries left
    RetryAction install;
    int close_type;
  } cases[] = {
      {"window", false, false, true, RetryAction::kFinalFailure, RetryAction::kFinalFailure, 0},
      {"fork", true, false, true, RetryAction::kFinalFailure, RetryAction::kFinalFailure, 8},
      {"tray exit", false, true, true, RetryAction::kExit, RetryAction::kExit, 1},
      {"tray exit in fork mode", true, true, true, RetryAction::kExit, RetryAction::kExit, 1},
      {"optional", false, false, false, RetryAction::kFinalFailure, RetryAction::kSkip, 0},
      {"optional, tray exit", false, true, false, RetryAction::kExit, RetryAction::kExit, 1},
  };
  for (const Case& c : cases) {
    RetryPolicy policy(c.fork_mode);
    std::atomic<int32_t> retries{0};
    // Dependent downloads use up the shared budget, so the next product step is at its end.
    while (policy.totalRetries() < kMaxTotalRetries)
      policy.OnDownloadFinished(9, kDependent, 4, &retries);
    EXPECT_FALSE(policy.trayExitRequested());
    if (c.tray_exit)
      policy.RequestTrayExit();
    EXPECT_EQ(policy.trayExitRequested(), c.tray_exit);

    // With no places left, fork mode reports close type 8. A tray exit request turns failure into
    // kExit with close type 1 in either mode. An optional package's download still fails.
    RetryStep download = policy.OnDownloadFinished(9, kProduct, 4, &retries);
    EXPECT_EQ(download.action, c.download) << c.name;
    EXPECT_EQ(download.closeType, c.close_type) << c.name;

    // Passing 0 leaves the package's own budget untouched, so only the shared total ends it. An
    // optional package is then skipped with close type 0.
    RetryStep install = policy.OnInstallFinished(4, 0, c.must_install);
    EXPECT_EQ(install.action, c.install) << c.name;
    EXPECT_EQ(install.closeType, c.install == RetryAction::kSkip ? 0 : c.close_type) << c.name;
  }
}

TEST(RetryPolicy, OptionalPackageRetriesBeforeItIsSkipped) {
  RetryPolicy policy(false);
  std::atomic<int32_t> retries{0};
  // Code 2 allows one retry. The second failure of an optional package is skipped rather than
  // failing the run, and its counter stays at 1.
  EXPECT_EQ(FailInstall(policy, 3, 2, retries, false).action, RetryAction::kRetry);
  EXPECT_EQ(FailInstall(policy, 3, 2, retries, false).action, RetryAction::kSkip);
  EXPECT_EQ(retries, 1);
}

// Threads that fail at once never take more than the eight places, and every
// retry they are told about is in the list.
TEST(RetryPolicy, ConcurrentFailuresNeverPassEightRetries) {
  // Repeated 50 times so that different interleavings of the threads get a chance to occur.
  for (int round = 0; round < 50; ++round) {
    RetryPolicy policy(false);
    constexpr int kThreads = 4;
    std::atomic<int32_t> download_retries[kThreads] = {};
    std::atomic<int32_t> install_retries[kThreads] = {};
    std::atomic<int> granted{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        // Every thread spins on go, so their calls start together and contend for the last places.
        while (!go.load())
          std::this_thread::yield();
        // Each thread makes 6 attempts, 24 in all. Even threads fail downloads and odd threads
        // fail installs with code 12, whose own budget is 3.
        for (int i = 0; i < 6; ++i) {
          bool retried =
              t % 2 == 0
                  ? policy.OnDownloadFinished(t, kDependent, 4, &download_retries[t]).action ==
                        RetryAction::kRetry
                  : FailInstall(policy, t, 12, install_retries[t]).action == RetryAction::kRetry;
          if (retried)
            ++granted;
        }
      });
    }
    go = true;
    for (std::thread& thread : threads)
      thread.join();
    // Exactly 8 grants. The grant count, the per-package counters and the list length must all
    // agree, so no grant was lost or counted twice.
    ASSERT_EQ(granted, kMaxTotalRetries) << round;
    ASSERT_EQ(policy.totalRetries(), kMaxTotalRetries) << round;
    int counted = 0;
    for (int t = 0; t < kThreads; ++t)
      counted += download_retries[t] + install_retries[t];
    ASSERT_EQ(counted, kMaxTotalRetries) << round;
    ASSERT_EQ(policy.TakeRetryList().size(), static_cast<size_t>(kMaxTotalRetries)) << round;
  }
}

// An install retry decided before its delay keeps its place: a download that
// fails during the delay cannot push the total past eight.
TEST(RetryPolicy, InstallRetryHoldsItsPlaceDuringTheDelay) {
  RetryPolicy policy(false);
  std::atomic<int32_t> downloads{0}, installs{0};
  for (int i = 0; i < kMaxTotalRetries - 1; ++i)
    policy.OnDownloadFinished(1, kDependent, 4, &downloads);
  // After 7 downloads this decision takes the eighth place before anything is queued.
  RetryStep install = policy.OnInstallFinished(7, installs.load(), true);
  ASSERT_EQ(install.action, RetryAction::kRetry);
  EXPECT_EQ(policy.OnDownloadFinished(1, kDependent, 4, &downloads).action,
            RetryAction::kFinalFailure);
  // Queueing afterwards takes no further place: the total stays 8 and the install's id is appended
  // last.
  policy.QueueInstallRetry(2, &installs);
  EXPECT_EQ(policy.totalRetries(), kMaxTotalRetries);
  EXPECT_EQ(installs, 1);
  EXPECT_EQ(policy.TakeRetryList().back(), 2);
}

}  // namespace
