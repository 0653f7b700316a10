/*
 * Runs task commands one at a time on a single control thread. Post queues a command under
 * queue_lock_ and wakes the thread; Run pops each command and Handle calls the matching
 * ITaskManager method. Start must come first and binds one manager. stop_ ends both posting and
 * the loop, and pending commands are dropped rather than run. Stop waits up to a timeout for
 * exited_ and then joins, while the destructor joins without a limit; join_lock_ keeps these and
 * Start from touching thread_ at once.
 */
#include "engine/task_operator.h"

#include <chrono>
#include <system_error>

#include "foundation/log.h"

namespace ns_Drav {

// stop_ is set under the queue lock before the notify, so the thread can't test its condition and
// then miss the wake.
CTaskOperator::~CTaskOperator() {
  {
    std::lock_guard<std::mutex> hold(queue_lock_);
    stop_ = true;
  }
  wake_.notify_all();
  std::lock_guard<std::mutex> hold(join_lock_);
  if (!thread_.joinable())
    return;
  // A thread can't join itself, so one destroyed from its own callback is detached.
  if (thread_.get_id() == std::this_thread::get_id())
    thread_.detach();  // destroyed from its own callback: it ends by itself
  else
    thread_.join();
}

bool CTaskOperator::Start(ITaskManager* manager) {
  std::lock_guard<std::mutex> hold(join_lock_);
  // A second Start, or a null manager, is refused.
  if (manager_ || !manager)
    return false;
  manager_ = manager;
  try {
    thread_ = std::thread(&CTaskOperator::Run, this);
  } catch (const std::system_error&) {
    LOG_ERROR("[ERROR] task operator, thread creation failed!");
    std::lock_guard<std::mutex> queue(queue_lock_);
    // Marking the thread as exited lets a later Stop return true at once instead of waiting out
    // its timeout.
    stop_ = true;
    exited_ = true;
    return false;
  }
  return true;
}

bool CTaskOperator::Post(TaskCommand command) {
  {
    std::lock_guard<std::mutex> hold(queue_lock_);
    if (stop_)
      return false;
    queue_.push_back(std::move(command));
  }
  wake_.notify_one();
  return true;
}

bool CTaskOperator::Stop(int timeoutMs) {
  std::unique_lock<std::mutex> hold(queue_lock_);
  stop_ = true;
  wake_.notify_all();
  // Without manager_, Start never ran, so there is no thread to wait for.
  if (!thread_.joinable() && !manager_)
    return true;  // never started
  // Called from a callback on the control thread itself: it leaves once the
  // current command is done.
  if (thread_.get_id() == std::this_thread::get_id())
    return false;
  // The wait releases queue_lock_, which Run needs in order to set exited_.
  bool ended =
      exited_wake_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [this] { return exited_; });
  hold.unlock();
  if (!ended)
    return false;
  std::lock_guard<std::mutex> join(join_lock_);
  if (thread_.joinable())
    thread_.join();
  return true;
}

void CTaskOperator::Run() {
  for (;;) {
    TaskCommand command;
    {
      std::unique_lock<std::mutex> hold(queue_lock_);
      wake_.wait(hold, [this] { return stop_ || !queue_.empty(); });
      // Stop wins over queued commands: anything still queued is cleared below without running.
      if (stop_ || !manager_)
        break;
      command = std::move(queue_.front());
      queue_.pop_front();
    }
    LOG_INFO("[INFO] handle type=[%d], pid=[%d], taskid=[%d]", command.type, command.task.taskId,
             command.taskId);
    // Handled outside the lock, so Post from other threads or from within a command doesn't block.
    Handle(command);
  }
  std::lock_guard<std::mutex> hold(queue_lock_);
  queue_.clear();
  exited_ = true;
  exited_wake_.notify_all();
}

void CTaskOperator::Handle(const TaskCommand& command) {
  switch (command.type) {
    case kCommandAdd:
      manager_->AddTask(command.task);
      break;
    case kCommandRemove:
      manager_->RemoveTask(command.taskId);
      break;
    case kCommandStop:
      manager_->StopTask(command.taskId);
      break;
    case kCommandResume:
      manager_->ResumeTask(command.taskId);
      break;
    case kCommandRemoveAll:
      manager_->RemoveAll();
      break;
    default:
      break;
  }
}

}  // namespace ns_Drav
