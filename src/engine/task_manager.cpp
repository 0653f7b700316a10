/*
 * Keeps the engine's downloads in a map from task number to an owned CMultiDownloader, guarded by
 * task_lock_. AddTask builds a downloader with the shared observer and a fresh resolver, then
 * registers and starts it under the lock. RemoveTask and RemoveAll take tasks out under the lock,
 * then cancel and destroy them outside it. Close only cancels and sets closed_, leaving the
 * downloaders in the map for later removal or the destructor. GetProgress and GetTaskStrings query
 * the downloader while holding the lock.
 */
#include "engine/task_manager.h"

#include <new>

#include "engine/dns_host_resolver.h"
#include "foundation/log.h"
#include "net/curl_setup.h"

namespace ns_Drav {

// The default factory captures the context by reference, relying on the context outliving the
// manager.
CMultiTaskManager::CMultiTaskManager(const EngineContext& context)
    : context_(context),
      resolver_factory_([&context] { return std::make_unique<DnsHostResolver>(context); }) {
  EnsureCurlGlobalInit();
}

CMultiTaskManager::~CMultiTaskManager() {
  // libcurl's global state stays: other parts of the process still use it.
  RemoveAll();
}

// The pointer is returned after the lock is released; it stays valid only while no other thread
// can remove the task.
CMultiDownloader* CMultiTaskManager::Find(int taskId) {
  std::lock_guard<std::mutex> hold(task_lock_);
  auto it = tasks_.find(taskId);
  return it == tasks_.end() ? nullptr : it->second.get();
}

int CMultiTaskManager::GetTaskCount() {
  std::lock_guard<std::mutex> hold(task_lock_);
  return static_cast<int>(tasks_.size());
}

int CMultiTaskManager::AddTask(const DownloadTask& task) {
  // An existing task of the same number is canceled and destroyed before the new downloader is
  // made.
  RemoveTask(task.taskId);
  // With nothrow new, an allocation failure becomes a -1 result instead of an exception.
  std::unique_ptr<CMultiDownloader> owned(new (std::nothrow) CMultiDownloader(context_));
  if (!owned)
    return -1;
  CMultiDownloader* downloader = owned.get();
  downloader->SetObserver(observer_);
  if (resolver_factory_)
    downloader->SetHostResolver(resolver_factory_());
  {
    std::lock_guard<std::mutex> hold(task_lock_);
    if (closed_) {
      LOG_ERROR("[ERROR] multi, engine stopped, task refused, pid=[%d].", task.taskId);
      // A refused downloader is destroyed with owned, never having started.
      return -1;
    }
    tasks_[task.taskId] = std::move(owned);
    // Started under the lock: Close() either sees the task or came first.
    downloader->Download(task);
  }
  return task.taskId;
}

bool CMultiTaskManager::StopTask(int taskId) {
  CMultiDownloader* downloader = Find(taskId);
  if (!downloader)
    return false;
  // Events go off before the cancel so the canceled download reports nothing more; the task stays
  // in the map, where ResumeTask can find it.
  downloader->SetEventsEnabled(false);
  downloader->Cancel();
  return true;
}

bool CMultiTaskManager::ResumeTask(int taskId) {
  CMultiDownloader* downloader = Find(taskId);
  return downloader && downloader->Resume();
}

bool CMultiTaskManager::RemoveTask(int taskId) {
  std::unique_ptr<CMultiDownloader> removed;
  {
    std::lock_guard<std::mutex> hold(task_lock_);
    auto it = tasks_.find(taskId);
    if (it == tasks_.end())
      return false;
    removed = std::move(it->second);
    tasks_.erase(it);
  }
  // Outside the lock: the download's last events may ask about tasks.
  removed->Cancel();
  removed.reset();
  return true;
}

bool CMultiTaskManager::RemoveAll() {
  Tasks removed;
  {
    std::lock_guard<std::mutex> hold(task_lock_);
    removed.swap(tasks_);
  }
  // Every download is canceled before any is destroyed, so their shutdowns overlap instead of
  // running one after another.
  for (auto& [id, downloader] : removed)
    downloader->Cancel();  // all at once, then the waits
  removed.clear();
  return true;
}

// The lock is held while canceling, so an AddTask in progress either finishes first and is
// canceled here, or is refused by closed_.
void CMultiTaskManager::Close() {
  std::lock_guard<std::mutex> hold(task_lock_);
  closed_ = true;
  for (auto& [id, downloader] : tasks_)
    downloader->Cancel();
}

bool CMultiTaskManager::HasTask(int taskId) {
  std::lock_guard<std::mutex> hold(task_lock_);
  return taskId == -1 ? !tasks_.empty() : tasks_.count(taskId) != 0;
}

bool CMultiTaskManager::GetProgress(int taskId,
                                    int64_t* total,
                                    int64_t* downloaded,
                                    int* retry,
                                    int64_t* elapsedSeconds) {
  std::lock_guard<std::mutex> hold(task_lock_);
  auto it = tasks_.find(taskId);
  if (it == tasks_.end())
    return false;
  // The lock is held across the downloader's GetProgress so a concurrent RemoveTask can't destroy
  // it mid-call.
  DownloadProgressInfo info = it->second->GetProgress();
  *total = info.total;
  *downloaded = info.downloaded;
  *retry = info.retry;
  *elapsedSeconds = info.elapsedSeconds;
  return true;
}

bool CMultiTaskManager::GetTaskStrings(int taskId,
                                       std::string* url,
                                       std::string* saveDir,
                                       std::string* fileName) {
  std::lock_guard<std::mutex> hold(task_lock_);
  auto it = tasks_.find(taskId);
  if (it == tasks_.end())
    return false;
  *url = it->second->url();
  *saveDir = it->second->save_dir();
  *fileName = it->second->file_name();
  return true;
}

}  // namespace ns_Drav
