// The whole job without a window: prepare, download, install with the
// retry rules, and no product start. What administrators and our own tests
// run before any window exists.
#ifndef QEL_INSTALL_SILENT_JOB_H_
#define QEL_INSTALL_SILENT_JOB_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "install/qel_notify_handler.h"
#include "install/retry_policy.h"

class QelMgr;
class IInstallTelemetry;

// Exit codes of a silent run.
constexpr int kSilentOk = 0;
constexpr int kSilentFailed = 1;          // anything else; the log says why
constexpr int kSilentDownloadFailed = 2;  // a package could not be downloaded
constexpr int kSilentInstallFailed = 3;   // a package's installer failed
constexpr int kSilentNotSupported = 4;    // no package for this system
constexpr int kSilentCanceled = 13;       // SIGINT or SIGTERM; the next run resumes

struct SilentJobOptions {
  std::string language;        // the installers' /LANG= code
  bool show_progress = false;  // a progress line on standard error
  int progress_columns = 80;
  // Runs once the downloads have started.
  std::function<void()> after_start;
};

class SilentJob : public QelNotifyHandler {
 public:
  SilentJob(QelMgr& mgr, IInstallTelemetry* telemetry, SilentJobOptions options);

  // Runs the job to its end; returns one of the exit codes above. The
  // reason of a failure is in the log and on standard error.
  int Run();
  // A stop request: the downloads are canceled (their resume records stay)
  // and nothing new starts; an installer that runs is waited for. A second
  // request stops waiting for it too.
  void Cancel();

  void OnFinished(const PackageTask& task, int code) override;
  void OnProgress(uint64_t total, uint64_t downloaded, int32_t count, int32_t active) override;
  void OnInstall(const PackageTask& task, int code) override;

 private:
  bool Start();
  int Watch();
  bool InstallPass();
  void Fail(int exit_code, const std::string& reason);
  // The close reason of `code` and the run's track record; the analytics
  // events are given their time to leave.
  void ReportClose(int code);
  void TakeRetryStep(const PackageTask& task, const RetryStep& step);
  // Waits up to `ms` or until something happens; false once canceled.
  bool Pause(int ms);
  void Wake();
  void AddInfo(const RetryStep& step);
  void ClearProgressLine();

  QelMgr& mgr_;
  IInstallTelemetry* telemetry_;
  const SilentJobOptions options_;
  RetryPolicy policy_;

  std::mutex lock_;
  std::condition_variable wake_;
  bool woken_ = false;  // guarded by lock_
  int outcome_ = -1;    // guarded by lock_; -1 while running
  std::string reason_;  // guarded by lock_
  std::atomic<int> cancels_{0};
  std::chrono::steady_clock::time_point last_line_;  // guarded by lock_
  bool line_shown_ = false;                          // guarded by lock_
};

#endif  // QEL_INSTALL_SILENT_JOB_H_
