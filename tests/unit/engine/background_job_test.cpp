#include "engine/background_job.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace ns_Drav {
namespace {

// A job whose first run holds until the test lets it go.
class HeldJob {
 public:
  void Run() {
    std::unique_lock<std::mutex> hold(lock_);
    ++runs_;
    wake_.notify_all();
    wake_.wait(hold, [this] { return released_; });
  }
  // False when the runs did not come (the bound only keeps a broken job
  // from hanging the test).
  bool WaitForRuns(int runs) {
    std::unique_lock<std::mutex> hold(lock_);
    return wake_.wait_for(hold, std::chrono::seconds(60), [&] { return runs_ >= runs; });
  }
  void Release() {
    std::lock_guard<std::mutex> hold(lock_);
    released_ = true;
    wake_.notify_all();
  }
  int runs() {
    std::lock_guard<std::mutex> hold(lock_);
    return runs_;
  }

 private:
  std::mutex lock_;
  std::condition_variable wake_;
  int runs_ = 0;
  bool released_ = false;
};

TEST(BackgroundJob, ARequestWhileItRunsIsServedRightAfter) {
  HeldJob held;
  BackgroundJob job([&held] { held.Run(); });
  job.Request();
  ASSERT_TRUE(held.WaitForRuns(1));
  // Due twice while the first run still writes: one more run, not two.
  job.Request();
  job.Request();
  held.Release();
  ASSERT_TRUE(held.WaitForRuns(2)) << "the request made during the run was lost";
  job.Wait();
  EXPECT_EQ(held.runs(), 2);
  job.Request();
  job.Wait();
  EXPECT_EQ(held.runs(), 3);
}

}  // namespace
}  // namespace ns_Drav
