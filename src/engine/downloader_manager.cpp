/*
 * Implements the facade. Each command is wrapped as a TaskCommand and posted to the CTaskOperator,
 * which runs it against the CMultiTaskManager on the control thread, while reads such as progress,
 * counts and task checks go straight to the task manager. The manager observes the task manager:
 * each event first updates the speed table and then goes either to a window through the context's
 * poster or to the callback, never both. sink_lock_ guards the sink and the speeds and is always
 * released before any outside call is made.
 */
#include "engine/downloader_manager.h"

#include "engine/download_status.h"
#include "foundation/log.h"

namespace ns_Drav {

namespace {

// How long StopAll waits for the control thread. Every download is canceled
// first, so the command it works on ends within about a second.
constexpr int kStopWaitMs = 10000;

}  // namespace

DownloaderManager::DownloaderManager(EngineContext context)
    : context_(std::move(context)),
      task_manager_(std::make_unique<CMultiTaskManager>(context_)),
      operator_(std::make_unique<CTaskOperator>()) {
  // Registering as observer before the control thread starts means no command can run, and raise
  // events, before this object listens.
  task_manager_->SetObserver(this);
  operator_->Start(task_manager_.get());
}

DownloaderManager::~DownloaderManager() {
  // Downloads end first so that the control thread is free to stop.
  task_manager_->Close();
  // The operator goes before the task manager because its control thread works on the task
  // manager.
  operator_.reset();
  task_manager_.reset();
}

bool DownloaderManager::Post(TaskCommand command) {
  // False when there is no operator; otherwise whatever the operator's Post reports.
  return operator_ && operator_->Post(std::move(command));
}

bool DownloaderManager::StopTask(int taskId) {
  TaskCommand command;
  command.type = kCommandStop;
  command.taskId = taskId;
  return Post(std::move(command));
}

bool DownloaderManager::ResumeTask(int taskId) {
  TaskCommand command;
  command.type = kCommandResume;
  command.taskId = taskId;
  return Post(std::move(command));
}

bool DownloaderManager::RemoveTask(int taskId) {
  TaskCommand command;
  command.type = kCommandRemove;
  command.taskId = taskId;
  return Post(std::move(command));
}

int32_t DownloaderManager::AddTask(const std::string& url,
                                   const std::string& saveDir,
                                   const std::string& unusedText,
                                   int32_t taskId,
                                   const std::string& exeVersion,
                                   const std::string& serverMd5,
                                   int32_t unusedInt,
                                   int32_t flags,
                                   int32_t segments,
                                   int32_t maxConcurrent) {
  return AddTask(DownloadTask{url, saveDir, unusedText, taskId, exeVersion, serverMd5, unusedInt,
                              flags, segments, maxConcurrent});
}

int32_t DownloaderManager::AddTask(DownloadTask task) {
  int32_t id = task.taskId;
  // Kept as 0 or 1 only for the log lines.
  int url = task.url.empty() ? 0 : 1;
  bool running = operator_ && !operator_->stopping();
  // A task is refused only when the engine is stopping or when it has neither a URL nor a number
  // of 1 or more; for example, a task with a URL and taskId 0 is queued and 0 is returned.
  if (!running || (url == 0 && id < 1)) {
    LOG_ERROR("[ERROR] add task failed, operator=[%d], url=[%d], pid=[%d].", running ? 1 : 0, url,
              id);
    return -1;
  }
  TaskCommand command;
  command.taskId = id;
  command.task = std::move(task);
  // A refused post is logged with operator=0, whatever the earlier check found.
  if (!Post(std::move(command))) {
    LOG_ERROR("[ERROR] add task failed, operator=[%d], url=[%d], pid=[%d].", 0, url, id);
    return -1;
  }
  return id;
}

bool DownloaderManager::GetTaskInfo(int taskId, TaskInfo* info) {
  int64_t total = 0, downloaded = 0, elapsed = 0;
  int retry = 0;
  if (!task_manager_->GetProgress(taskId, &total, &downloaded, &retry, &elapsed))
    return false;
  info->taskId = taskId;
  // A total of 0 or less marks the size as unknown: both counts become -1, and speed and the
  // strings keep whatever the caller's record held.
  if (total <= 0 || downloaded < 0) {
    info->total = -1;
    info->downloaded = -1;
    return true;
  }
  info->total = total;
  info->downloaded = downloaded;
  {
    std::lock_guard<std::mutex> hold(sink_lock_);
    // The speed is the one from the task's last progress event, or 0 before any.
    auto it = speeds_.find(taskId);
    info->speed = it == speeds_.end() ? 0 : it->second;
  }
  // Its result is not checked; the record counts as filled either way.
  task_manager_->GetTaskStrings(taskId, &info->url, &info->saveDir, &info->fileName);
  return true;
}

bool DownloaderManager::RemoveTaskIfExists(int taskId) {
  // An unknown task posts nothing; a known one is still removed later, on the control thread.
  return task_manager_->HasTask(taskId) && RemoveTask(taskId);
}

int32_t DownloaderManager::GetTaskCount() {
  return task_manager_->GetTaskCount();
}

bool DownloaderManager::RemoveAll() {
  // Nothing is posted when HasTask(-1) is false; the posted command's taskId stays 0.
  if (!task_manager_->HasTask(-1))
    return false;
  TaskCommand command;
  command.type = kCommandRemoveAll;
  return Post(std::move(command));
}

bool DownloaderManager::StopAll() {
  // The removal is queued first, then Close cancels the downloads so the control thread's current
  // command can end, then Stop waits up to kStopWaitMs. RemoveAll's result is ignored.
  RemoveAll();
  task_manager_->Close();
  return operator_->Stop(kStopWaitMs);
}

void DownloaderManager::SetNotifyWindow(uint64_t window, uint32_t message) {
  // Window mode and callback mode exclude each other: setting one clears the other.
  std::lock_guard<std::mutex> hold(sink_lock_);
  window_ = window;
  message_ = message;
  callback_ = nullptr;
}

void DownloaderManager::SetCallBack(IDownloaderManagerCallBack* callback) {
  std::lock_guard<std::mutex> hold(sink_lock_);
  callback_ = callback;
  window_ = 0;
  message_ = 0;
}

void DownloaderManager::OnEvent(const DownloadEvent& event) {
  IDownloaderManagerCallBack* callback = nullptr;
  uint64_t window = 0;
  uint32_t message = 0;
  {
    std::lock_guard<std::mutex> hold(sink_lock_);
    // Speeds are stored for every progress event, even when there is no sink.
    if (event.type == kEventProgress)
      speeds_[event.taskId] = event.progress.speed;
    callback = callback_;
    window = window_;
    message = message_;
  }
  // Window mode needs both a window and a message number. The event is copied to the heap for the
  // window's queue and dropped when there is no poster; with no sink at all, nothing happens.
  if (window != 0 && message != 0) {
    if (context_.poster)
      context_.poster(window, message, std::make_unique<DownloadEvent>(event));
  } else if (callback)
    Dispatch(callback, event);
}

// Maps each event type onto one callback slot; types not listed are ignored.
void DownloaderManager::Dispatch(IDownloaderManagerCallBack* callback, const DownloadEvent& event) {
  int id = event.taskId;
  switch (event.type) {
    case kEventFileName:
      callback->OnFileName(id, event.text);
      break;
    case kEventFileSize:
      callback->OnFileSize(id, event.value);
      break;
    case kEventFinished:
      LOG_INFO("[INFO] finished, task_id=[%d], result=[%d]", id, event.status);
      // Codes 0 and 1 both count as success.
      if (IsSuccessStatus(event.status))
        callback->OnDownloadSuccess(id, event.status);
      else
        callback->OnDownloadFailed(id, event.status);
      break;
    case kEventProgress:
      callback->OnProgress(id, event.progress.downloaded, event.progress.total,
                           event.progress.speed);
      break;
    case kEventRangeStarted:
      // The interface's two middle arguments are always -1 and 0.
      callback->OnRangeStarted(id, -1, 0, event.value);
      break;
    case kEventBegin:
      callback->OnDownloadStart(id);
      break;
    case kEventRangeIp:
      callback->OnRangeIp(id, event.text);
      break;
    case kEventRetry:
      callback->OnRetry(id, event.attempt);
      break;
    case kEventAttemptEnd:
      callback->OnAttemptEnd(id, event.attempt, event.status);
      break;
    case kEventFileMd5:
      callback->OnFileMd5(id, event.text);
      break;
    case kEventMd5Match:
      callback->OnMd5Match(id);
      break;
    case kEventFileError:
      callback->OnFileError(id, event.fileErrorKind, event.systemError);
      break;
    case kEventPackageInfoFailed:
      callback->OnPackageInfoFailed(id, event.reason);
      break;
    case kEventDnsCacheCleared:
      callback->OnDnsCacheCleared(id, event.status);
      break;
    case kEventDnsQueried: {
      // The text is split at its first colon: "name:list" gives "name" and "list", and later
      // colons stay in the second part; with no colon the callback is not called.
      size_t colon = event.text.find(':');
      if (colon != std::string::npos)
        callback->OnDnsQueried(id, event.text.substr(0, colon), event.text.substr(colon + 1));
      break;
    }
    case kEventPrepare:
      callback->OnPrepare(id);
      break;
    case kEventThreadConfig:
      callback->OnThreadConfig(id, event.connections, event.bufferSize);
      break;
    case kEventResumed:
      callback->OnResumed(id, event.value);
      break;
    default:
      break;
  }
}

}  // namespace ns_Drav
