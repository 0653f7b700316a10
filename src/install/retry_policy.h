// What to do when a package download or installation fails: retry it (and
// when), end the run, or give up on the package. The rules of the window
// and of silent mode alike; no window code here. Safe to call from the
// engine's and the install thread at once.
#ifndef QEL_INSTALL_RETRY_POLICY_H_
#define QEL_INSTALL_RETRY_POLICY_H_

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// Retries of downloads and installations together.
constexpr int kMaxTotalRetries = 8;

enum class RetryAction {
  kNone,          // nothing to do (success, or the install watch goes on)
  kRetry,         // fetch or install again (after delayMs for installs)
  kExit,          // end the run with closeType
  kFinalFailure,  // the run failed: the error page, or in fork mode kExit
  kSkip,          // an optional package failed: record it, the run goes on
};

struct RetryStep {
  RetryAction action = RetryAction::kNone;
  int delayMs = 0;
  int closeType = 0;
  // Download result 10 (disk full): look for a folder on the disk with
  // most free space before the retry.
  bool changeSaveFolder = false;
  // An extra-info item for the track record: key and unquoted value; empty
  // key for none.
  std::string infoKey;
  std::string infoValue;
};

class RetryPolicy {
 public:
  explicit RetryPolicy(bool fork_mode) : fork_mode_(fork_mode) {}

  // A download ended with an engine result. A retry is queued here: the
  // package joins the retry list and its download counter and the total
  // grow; infoKey "retry" carries the new total.
  RetryStep OnDownloadFinished(int product_id,
                               int package_type,
                               int result,
                               std::atomic<int32_t>* download_retries);
  // An installation ended with an installer exit code. For kRetry the
  // caller waits delayMs (ending running copies of the product first) and
  // then calls QueueInstallRetry. The retry counts in the total as soon as
  // it is decided, so that the total never passes kMaxTotalRetries.
  RetryStep OnInstallFinished(int code, int install_retries, bool must_install);
  // The package joins the retry list and its install counter grows.
  void QueueInstallRetry(int product_id, std::atomic<int32_t>* install_retries);

  // The packages queued since the last call, in order.
  std::vector<int> TakeRetryList();
  int totalRetries() const;
  // From now on a final failure ends the run with close type 1.
  void RequestTrayExit() { tray_exit_ = true; }
  bool trayExitRequested() const { return tray_exit_; }

 private:
  // No retry left: end the run, skip an optional package or fail.
  RetryStep EndStep(RetryStep step, bool must_succeed) const;

  const bool fork_mode_;
  std::atomic<bool> tray_exit_{false};
  mutable std::mutex lock_;
  int total_retries_ = 0;        // guarded by lock_
  std::vector<int> retry_list_;  // guarded by lock_
};

#endif  // QEL_INSTALL_RETRY_POLICY_H_
