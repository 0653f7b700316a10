// A job run on a thread of its own, such as the resume-record checkpoint: a
// request while it runs is not lost but served as soon as that run ends.
#ifndef QEL_ENGINE_BACKGROUND_JOB_H_
#define QEL_ENGINE_BACKGROUND_JOB_H_

#include <functional>
#include <mutex>
#include <thread>

namespace ns_Drav {

class BackgroundJob {
 public:
  explicit BackgroundJob(std::function<void()> job) : job_(std::move(job)) {}
  // Waits for the job.
  ~BackgroundJob() { Wait(); }
  BackgroundJob(const BackgroundJob&) = delete;
  BackgroundJob& operator=(const BackgroundJob&) = delete;

  // Starts a run; while one is going, one more follows it (requests made
  // meanwhile count once). Called from one thread at a time.
  void Request();
  // Waits until no run is going or due.
  void Wait();

 private:
  void Run();

  std::function<void()> job_;
  std::mutex lock_;
  bool running_ = false;  // guarded by lock_
  bool again_ = false;    // guarded by lock_
  std::thread thread_;
};

}  // namespace ns_Drav

#endif  // QEL_ENGINE_BACKGROUND_JOB_H_
