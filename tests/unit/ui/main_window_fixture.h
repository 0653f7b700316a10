// The main window over an orchestrator with a recording engine, driven as a
// person would: it opens the window, serves the loop until a state is
// reached, answers the boxes that open and takes the window's end.
#ifndef QEL_TESTS_UNIT_UI_MAIN_WINDOW_FIXTURE_H_
#define QEL_TESTS_UNIT_UI_MAIN_WINDOW_FIXTURE_H_

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ui/qel_wnd.h"
#include "ui_test_util.h"
#include "unit/install/orchestrator_fixture.h"

class MainWindowTest : public OrchestratorTest, public UiDriver {
 protected:
  void SetUp() override {
    backend_ = SetUpUi();
    ASSERT_NE(backend_, nullptr);
    ASSERT_TRUE(language_.LoadLangText(ReadTestFile(QEL_LANG_XML), "Halvern"));
    config_.Url_License = "https://pages.example/license.html";
    run_state_.install_path = Root(1);
    customize_ = [this](QelMgrServices& s) {
      s.launch = [this](const DesktopLaunch& launch) {
        launches_.push_back(launch.argv);
        return DesktopLaunchResult{};
      };
    };
  }
  void TearDown() override {
    polls_.clear();
    // A window still open ends as the program would: its quit is taken
    // here, so that it does not end the next test's loop.
    if (window_ && !window_->closing()) {
      window_->PostMessage(WM_APP_EXIT);
      EXPECT_TRUE(RunUntilExit());
    }
    stop_ticker_ = true;
    if (ticker_.joinable())
      ticker_.join();
    stop_ticker_ = false;
    // The last ticks still name this test.
    PumpPendingMessages();
    window_.reset();
  }

  QelWnd& Open(bool visible = true) {
    Make();
    window_ = std::make_unique<QelWnd>(*mgr_, language_, telemetry_);
    WindowTimings timings;
    timings.install_watch_floor_ms = 20;
    timings.install_watch_step_ms = 1;
    timings.retry_delay_divisor = 100;
    timings.success_pause_ms = 0;
    timings.running_recheck_ms = 20;
    window_->set_timings(timings);
    EXPECT_NE(window_->CreateMain("Vantorix", !visible), 0u);
    return *window_;
  }

  // Serves the loop until `reached`; a bound only for a hang.
  bool RunUntil(const std::function<bool()>& reached) {
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!reached()) {
      if (std::chrono::steady_clock::now() > give_up)
        return false;
      PumpPendingMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  void Pump() {
    for (int i = 0; i < 20; ++i)
      PumpPendingMessages();
  }
  // Once a window of `class_name` opens, `act` runs on it (inside its loop).
  void WhenOpen(const char* class_name, std::function<void(WindowImplBase&)> act) {
    auto poll = std::make_shared<Poll>();
    poll->look = [this, class_name, act, self = poll.get()] {
      WindowImplBase* box = backend_->OpenWindow(class_name);
      // A box answered before may not have closed yet.
      if (!box || std::find(answered_.begin(), answered_.end(), box->GetHWND()) != answered_.end())
        return;
      answered_.push_back(box->GetHWND());
      self->done = true;
      opened_.push_back(class_name);
      act(*box);
    };
    polls_.push_back(poll);
    // The polls run on a tick from another thread, so that the loop's
    // queue runs empty between them and any loop, modal ones too, serves
    // them.
    if (!ticker_.joinable()) {
      ticker_ = std::thread([this] {
        while (!stop_ticker_) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
          PostToUiThread([this] { RunPolls(); });
        }
      });
    }
  }
  // Once a window of `class_name` opens, clicks its control `button`.
  void WhenOpen(const char* class_name, const char* button) {
    WhenOpen(class_name, [button](WindowImplBase& box) { Click(box, button); });
  }
  // Clicks `control` and answers the box it opens with `button`; the
  // watch for the box ends with the click.
  void ClickAnswering(const char* control, const char* box, const char* button) {
    WhenOpen(box, button);
    Click(*window_, control);
    polls_.clear();
  }
  // Serves the loop until the window asked it to end.
  bool RunUntilExit() {
    bool quit = false;
    int code = -1;
    quit = RunNestedLoop([] { return false; }, &code);
    return quit && code == 0;
  }
  void RunPolls() {
    std::vector<std::shared_ptr<Poll>> polls = polls_;
    for (const std::shared_ptr<Poll>& poll : polls) {
      if (!poll->done)
        poll->look();
    }
  }
  bool Prepared() const { return mgr_ && !mgr_->packages().empty(); }
  const PackageTask& Product() {
    PackageTask* task = mgr_->FindPackage(5793);
    EXPECT_NE(task, nullptr);
    return *task;
  }

  ScriptedBackend* backend_ = nullptr;
  LanguageTable language_{0x0409, 0x0409};
  std::unique_ptr<QelWnd> window_;
  std::vector<std::vector<std::string>> launches_;
  std::vector<std::string> opened_;
  struct Poll {
    std::function<void()> look;
    bool done = false;
  };
  std::vector<std::shared_ptr<Poll>> polls_;
  std::vector<HWND> answered_;
  std::thread ticker_;
  std::atomic<bool> stop_ticker_{false};
};

#endif  // QEL_TESTS_UNIT_UI_MAIN_WINDOW_FIXTURE_H_
