/*
 * Runs a job on its own thread and coalesces requests. A request during a run only sets again_,
 * and the running thread loops once more instead of a second thread starting.
 */
#include "engine/background_job.h"

#include <system_error>

namespace ns_Drav {

void BackgroundJob::Request() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (running_) {
      again_ = true;
      return;
    }
    running_ = true;
  }
  // running_ was false, so the previous thread has left Run; this join only reclaims it.
  if (thread_.joinable())
    thread_.join();  // the last run is over; its thread is on its way out
  try {
    thread_ = std::thread(&BackgroundJob::Run, this);
  } catch (const std::system_error&) {
    std::lock_guard<std::mutex> hold(lock_);
    running_ = false;
    again_ = false;
  }
}

void BackgroundJob::Wait() {
  if (thread_.joinable())
    thread_.join();
}

void BackgroundJob::Run() {
  for (;;) {
    job_();
    std::lock_guard<std::mutex> hold(lock_);
    if (!again_) {
      running_ = false;
      return;
    }
    again_ = false;
  }
}

}  // namespace ns_Drav
