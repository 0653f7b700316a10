// What the engine's tests against the test world share: a fixture with the
// world, an engine context with short timing and the world's CA, a folder of
// its own, and an observer that keeps every event.
#ifndef QEL_TESTS_INTEGRATION_ENGINE_ENGINE_WORLD_H_
#define QEL_TESTS_INTEGRATION_ENGINE_ENGINE_WORLD_H_

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/download_event.h"
#include "engine/engine_context.h"
#include "engine/engine_timing.h"
#include "engine/multi_downloader.h"
#include "foundation/log.h"
#include "foundation/path.h"
#include "platform/file_io.h"
#include "support/log_watch.h"
#include "support/temp_dir.h"
#include "support/world.h"

namespace ns_Drav {

class EventLog : public IObserver {
 public:
  void OnEvent(const DownloadEvent& event) override {
    std::lock_guard<std::mutex> hold(lock_);
    events_.push_back(event);
  }
  std::vector<DownloadEvent> events() const {
    std::lock_guard<std::mutex> hold(lock_);
    return events_;
  }
  std::vector<int> Types() const {
    std::vector<int> types;
    for (const DownloadEvent& event : events())
      types.push_back(event.type);
    return types;
  }
  int Count(int type) const {
    std::vector<int> types = Types();
    return static_cast<int>(std::count(types.begin(), types.end(), type));
  }
  std::vector<DownloadEvent> Of(int type) const {
    std::vector<DownloadEvent> found;
    for (const DownloadEvent& event : events()) {
      if (event.type == type)
        found.push_back(event);
    }
    return found;
  }

 private:
  mutable std::mutex lock_;
  std::vector<DownloadEvent> events_;
};

// Waits that make a fault run take seconds, not minutes.
inline EngineTiming ShortTiming() {
  EngineTiming timing;
  timing.stallMs = 1500;
  timing.lowSpeedTimeSeconds = 5;
  timing.connectTimeoutSeconds = 5;
  timing.attemptSecondMs = 20;
  timing.retrySecondMs = 20;
  timing.md5RetryStepMs = 5;
  timing.md5ReflushWaitMs = 10;
  timing.sizeQueryRetryMs = 20;
  timing.monitorIntervalMs = 50;
  timing.restartPauseMs = 10;
  timing.restartPauseMaxMs = 40;
  return timing;
}

class EngineWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(world_.Load(&error)) << error;
    context_.tls.caBundle = world_.ca();
    context_.timing = ShortTiming();
    name_ = WorldFileName();
    world_.Clear(name_);
    log_.Start("qel-engine-world");
  }

  void TearDown() override {
    world_.Clear(name_);
    unlink(Source().c_str());
  }

  // A fault rule for `file` (default: the test's file); `rest` holds the
  // rule's other members.
  void Fault(const std::string& rest, const std::string& file = "") {
    ASSERT_TRUE(
        world_.AddFault(R"({"file": ")" + (file.empty() ? name_ : file) + R"(", )" + rest + "}"));
  }
  // Each connection to `file` gets at most `bytesPerSecond`.
  void Slow(int bytesPerSecond, const std::string& file = "") {
    Fault(R"("fault": "rate", "bytes_per_second": )" + std::to_string(bytesPerSecond), file);
  }
  // Polls `done` until it holds; false when it still does not after a minute.
  static bool WaitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 6000 && !done(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
  }

  // The GET requests the world answered for the test's file, in order.
  std::vector<WorldRequest> Gets() const {
    std::vector<WorldRequest> gets;
    for (const WorldRequest& request : world_.Journal(name_)) {
      if (request.method == "GET")
        gets.push_back(request);
    }
    return gets;
  }

  // The log lines written since the test began.
  std::string NewLog() const { return log_.NewLines(); }

  // Runs one download to its end and returns its status.
  int Run(CMultiDownloader& downloader, const std::string& url) {
    downloader.SetObserver(&events_);
    EXPECT_TRUE(downloader.Download(7, url, dir_.path()));
    downloader.Wait();
    return downloader.status();
  }

  std::string Target() const { return dir_.path() + name_; }
  std::string Source() const { return world_.root() + name_; }

  TestWorld world_;
  EngineContext context_;
  std::string name_;
  TempDir dir_;
  EventLog events_;
  LogWatch log_;
};

}  // namespace ns_Drav

#endif  // QEL_TESTS_INTEGRATION_ENGINE_ENGINE_WORLD_H_
