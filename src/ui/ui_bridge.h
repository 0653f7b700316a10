// How worker threads reach the window: a closure runs on the UI thread and
// the worker waits for it. Once the window closes, waits end at once and no
// new closure runs, so shutdown never waits for a worker stuck in a dialog.
#ifndef QEL_UI_UI_BRIDGE_H_
#define QEL_UI_UI_BRIDGE_H_

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class UiBridge {
 public:
  UiBridge();
  ~UiBridge();
  UiBridge(const UiBridge&) = delete;
  UiBridge& operator=(const UiBridge&) = delete;

  // Runs `task` on the UI thread (at once when called there) and waits for
  // it. False, without waiting longer, once the bridge is closed; the task
  // then may not have run.
  bool Run(const std::function<void()>& task);
  // Run for a task with a result; `if_closed` when the bridge is closed. The
  // task must own what it uses (capture by value): it may still be running
  // when the wait ends on close.
  template <class T>
  T Call(std::function<T()> task, T if_closed) {
    auto result = std::make_shared<T>(if_closed);
    if (!Run([result, task = std::move(task)] { *result = task(); }))
      return if_closed;
    return *result;
  }
  // Queues `task` for the UI thread; it is dropped once the bridge closes.
  void Post(std::function<void()> task);

  // Ends every wait and every later call.
  void Close();
  bool closing() const;

 private:
  struct Shared {
    std::mutex lock;
    std::condition_variable done;
    std::atomic<bool> closed{false};
  };
  std::shared_ptr<Shared> shared_;
};

#endif  // QEL_UI_UI_BRIDGE_H_
