// What the analytics reporter shares with its sender thread; the thread
// keeps it alive when it outlives a Stop() that gave up waiting.
#ifndef QEL_TELEMETRY_ANALYTICS_REPORTER_STATE_H_
#define QEL_TELEMETRY_ANALYTICS_REPORTER_STATE_H_

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "telemetry/analytics_client.h"
#include "telemetry/analytics_reporter.h"

struct AnalyticsReporter::State {
  explicit State(AnalyticsReporterOptions o) : options(std::move(o)) {}

  // Wakes the sender thread; with `try_only` it gives up rather than wait.
  bool Wake(bool try_only);
  // Waits for a wake-up or `ms`; consumes the wake-up.
  void WaitWake(int ms);
  void Run();
  void DeliverTaken(std::deque<std::pair<std::string, PropertySet>>* taken);

  AnalyticsReporterOptions options;

  std::mutex init_lock;  // init_called, client creation
  bool init_called = false;
  bool init_result = false;
  bool startup_claimed = false;
  std::unique_ptr<AnalyticsClient> client;  // set once, before `initialised`
  std::atomic<bool> initialised{false};
  std::atomic<bool> stop{false};

  std::mutex queue_lock;  // queue, thread_started
  std::deque<std::pair<std::string, PropertySet>> queue;
  bool thread_started = false;

  std::mutex wake_lock;
  std::condition_variable wake;
  bool woken = false;
  bool exited = false;

  std::thread thread;
};

#endif  // QEL_TELEMETRY_ANALYTICS_REPORTER_STATE_H_
