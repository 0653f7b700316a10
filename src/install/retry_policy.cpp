/*
 * Turns download and install failures into a RetryStep. OnDownloadFinished and OnInstallFinished
 * draw from one retry total, guarded by lock_ and capped at kMaxTotalRetries. Download retries go
 * on the retry list at once. Install retries are counted at once but queued only later, through
 * QueueInstallRetry. TakeRetryList drains the list, and EndStep decides what happens once nothing
 * is left.
 */
#include "install/retry_policy.h"

#include "install/exit_codes.h"

namespace {

// Download engine results with a meaning of their own here.
constexpr int kDownloadDone = 0;
constexpr int kDownloadAlreadyDone = 1;
constexpr int kDownloadDiskFull = 10;
constexpr int kDownloadUserCanceled = 13;

constexpr int kProductPackage = 2;

constexpr int kCloseTrayExit = 1;
constexpr int kCloseForkFailure = 8;
constexpr int kCloseProductCanceled = 11;

// The track record's note on an install retry; empty for none.
std::string InstallRecoverValue(int code) {
  // Codes 1, 3 and 4 are recorded as their number, 7 and 8 as labels. Any other code gives an
  // empty value, so no info key is set.
  switch (code) {
    case 1:
    case 3:
    case 4:
      return std::to_string(code);
    case 7:
      return "error7_wait";
    case 8:
      return "error8_pending";
    default:
      return std::string();
  }
}

}  // namespace

RetryStep RetryPolicy::OnDownloadFinished(int product_id,
                                          int package_type,
                                          int result,
                                          std::atomic<int32_t>* download_retries) {
  RetryStep step;
  // Both results count as success, and kNone tells the caller nothing is to be done.
  if (result == kDownloadDone || result == kDownloadAlreadyDone)
    return step;
  // A user cancel is never retried. Only a canceled product package ends the run (close type 11);
  // others return kNone.
  if (result == kDownloadUserCanceled) {
    if (package_type == kProductPackage) {
      step.action = RetryAction::kExit;
      step.closeType = kCloseProductCanceled;
    }
    return step;
  }
  // Disk full is retried like any other failure, but the caller moves the save folder first.
  step.changeSaveFolder = result == kDownloadDiskFull;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Check and increment happen under one lock, so two threads cannot both take the last retry.
    // At a total of 7, the first caller gets the eighth and the second goes to EndStep.
    if (total_retries_ < kMaxTotalRetries) {
      retry_list_.push_back(product_id);
      download_retries->fetch_add(1);
      ++total_retries_;
      step.action = RetryAction::kRetry;
      step.infoKey = "retry";
      step.infoValue = std::to_string(total_retries_);
      return step;
    }
  }
  // Every download out of retries is treated as required.
  return EndStep(step, true);
}

RetryStep RetryPolicy::OnInstallFinished(int code, int install_retries, bool must_install) {
  RetryStep step;
  if (code == 0)
    return step;
  {
    // The retry counts in the total from now on, although the caller queues
    // it only after the delay: a download that fails meanwhile must not
    // take the same last place.
    std::lock_guard<std::mutex> hold(lock_);
    // Both the shared total and the package's own per-code budget must leave room.
    if (total_retries_ < kMaxTotalRetries && install_retries < GetInstallRetryBudget(code)) {
      ++total_retries_;
      step.action = RetryAction::kRetry;
      step.delayMs = GetInstallRetryDelay(code, install_retries);
      step.infoValue = InstallRecoverValue(code);
      if (!step.infoValue.empty())
        step.infoKey = "install_recover";
      return step;
    }
  }
  // must_install alone decides between skipping the package and failing the run.
  return EndStep(step, must_install);
}

void RetryPolicy::QueueInstallRetry(int product_id, std::atomic<int32_t>* install_retries) {
  std::lock_guard<std::mutex> hold(lock_);
  retry_list_.push_back(product_id);
  install_retries->fetch_add(1);
}

// A tray exit request beats everything else. A final failure carries close type 8 in fork mode and
// 0 otherwise.
RetryStep RetryPolicy::EndStep(RetryStep step, bool must_succeed) const {
  if (tray_exit_) {
    step.action = RetryAction::kExit;
    step.closeType = kCloseTrayExit;
  } else if (!must_succeed) {
    step.action = RetryAction::kSkip;
  } else {
    step.action = RetryAction::kFinalFailure;
    step.closeType = fork_mode_ ? kCloseForkFailure : 0;
  }
  return step;
}

std::vector<int> RetryPolicy::TakeRetryList() {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<int> list;
  // The swap empties the list and hands back its IDs in queued order.
  list.swap(retry_list_);
  return list;
}

int RetryPolicy::totalRetries() const {
  std::lock_guard<std::mutex> hold(lock_);
  return total_retries_;
}
