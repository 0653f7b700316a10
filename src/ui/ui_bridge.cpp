/*
 * Runs closures on the UI thread for other threads and lets the UI side cut every wait short. The
 * Shared block is held by the bridge and by every posted closure, and carries the closed flag and
 * the condition variable that Run waits on, so a closure running after the bridge is gone still
 * touches live state.
 */
#include "ui/ui_bridge.h"

#include "toolkit/message_loop.h"

UiBridge::UiBridge() : shared_(std::make_shared<Shared>()) {}

UiBridge::~UiBridge() {
  Close();
}

bool UiBridge::Run(const std::function<void()>& task) {
  if (shared_->closed)
    return false;
  if (IsUiThread()) {
    task();
    return true;
  }
  auto finished = std::make_shared<bool>(false);
  std::shared_ptr<Shared> shared = shared_;
  // The closure may outlive this call (the wait ends on close), so it owns
  // everything it touches; Call() keeps results out of the caller's stack.
  auto pending = std::make_shared<std::function<void()>>(task);
  PostToUiThread([shared, finished, pending] {
    std::function<void()> run;
    {
      std::lock_guard<std::mutex> hold(shared->lock);
      if (shared->closed)
        return;
      // The task is taken under the lock, so it runs only if Close had not happened by then.
      run.swap(*pending);
    }
    run();
    std::lock_guard<std::mutex> hold(shared->lock);
    *finished = true;
    shared->done.notify_all();
  });
  std::unique_lock<std::mutex> hold(shared->lock);
  shared->done.wait(hold, [&] { return *finished || shared->closed; });
  return *finished;
}

void UiBridge::Post(std::function<void()> task) {
  std::shared_ptr<Shared> shared = shared_;
  PostToUiThread([shared, task = std::move(task)] {
    if (!shared->closed)
      task();
  });
}

void UiBridge::Close() {
  std::lock_guard<std::mutex> hold(shared_->lock);
  shared_->closed = true;
  shared_->done.notify_all();
}

bool UiBridge::closing() const {
  return shared_->closed;
}
