/*
 * Tests DownloaderManager's event dispatch and task refusal, CTaskOperator's command thread and
 * the clamps in server_counts. RecordingCallback turns each callback into an "id: text" line, so a
 * test compares a whole call sequence. FakeTaskManager records what the control thread forwards
 * and can hold that thread inside AddTask to test Stop's time limit. OnEvent either posts a copy
 * of the event through the context's poster or calls the callback; whichever of SetNotifyWindow
 * and SetCallBack came last decides.
 */
#include "engine/downloader_manager.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "engine/server_counts.h"
#include "engine/task_operator.h"

namespace ns_Drav {
namespace {

// Every override appends one "id: text" line with its arguments in decimal, so the tests see the
// exact values passed, 64-bit ones included.
class RecordingCallback : public IDownloaderManagerCallBack {
 public:
  void OnFileName(int id, const std::string& name) override { Add(id, "name " + name); }
  void OnFileSize(int id, int64_t total) override { Add(id, "size " + std::to_string(total)); }
  void OnProgress(int id, int64_t downloaded, int64_t total, int32_t speed) override {
    Add(id, "progress " + std::to_string(downloaded) + "/" + std::to_string(total) + " " +
                std::to_string(speed));
  }
  void OnDownloadSuccess(int id, int status) override {
    Add(id, "success " + std::to_string(status));
  }
  void OnDownloadFailed(int id, int status) override {
    Add(id, "failed " + std::to_string(status));
  }
  void OnRangeStarted(int id, int a, int b, int64_t left) override {
    Add(id, "range " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(left));
  }
  void OnDownloadStart(int id) override { Add(id, "start"); }
  void OnRangeIp(int id, const std::string& ip) override { Add(id, "ip " + ip); }
  void OnRetry(int id, int attempt) override { Add(id, "retry " + std::to_string(attempt)); }
  void OnAttemptEnd(int id, int attempt, int status) override {
    Add(id, "attempt " + std::to_string(attempt) + " " + std::to_string(status));
  }
  void OnFileMd5(int id, const std::string& md5) override { Add(id, "md5 " + md5); }
  void OnMd5Match(int id) override { Add(id, "match"); }
  void OnFileError(int id, int kind, int error) override {
    Add(id, "file error " + std::to_string(kind) + " " + std::to_string(error));
  }
  void OnPackageInfoFailed(int id, int reason) override {
    Add(id, "info failed " + std::to_string(reason));
  }
  void OnDnsCacheCleared(int id, int status) override {
    Add(id, "dns cleared " + std::to_string(status));
  }
  void OnDnsQueried(int id, const std::string& host, const std::string& addresses) override {
    Add(id, "dns " + host + " = " + addresses);
  }
  void OnPrepare(int id) override { Add(id, "prepare"); }
  void OnThreadConfig(int id, int threads, int buffer) override {
    Add(id, "threads " + std::to_string(threads) + " " + std::to_string(buffer));
  }
  void OnResumed(int id, int64_t present) override {
    Add(id, "resumed " + std::to_string(present));
  }

  // The recorded lines in arrival order, kept public so tests compare them directly.
  std::vector<std::string> calls;

 private:
  void Add(int id, const std::string& call) { calls.push_back(std::to_string(id) + ": " + call); }
};

// `event` as task 9's.
DownloadEvent Event(DownloadEvent event) {
  event.taskId = 9;
  return event;
}

TEST(DownloaderManager, MapsEveryEventToItsCallbackSlot) {
  DownloadProgress progress;
  progress.downloaded = 5000000000;
  progress.total = 6000000000;
  progress.speed = 1234;
  // Each event must produce exactly the given line, or no call when call is null. As the cases
  // expect, already-downloaded goes to OnDownloadSuccess like success, and canceled goes to
  // OnDownloadFailed. A range start passes -1 and 0 ahead of its value. DNS text is split at its
  // colon into host and addresses, and text with no colon makes no call.
  struct Case {
    DownloadEvent event;
    const char* call;  // null: no call
  } cases[] = {
      {Event({.type = kEventFileName, .text = "pkg.exe"}), "9: name pkg.exe"},
      {Event({.type = kEventFileSize, .value = 6000000000}), "9: size 6000000000"},
      {Event({.type = kEventProgress, .progress = progress}),
       "9: progress 5000000000/6000000000 1234"},
      {Event({.type = kEventFinished, .status = kStatusSuccess}), "9: success 0"},
      {Event({.type = kEventFinished, .status = kStatusAlreadyDownloaded}), "9: success 1"},
      {Event({.type = kEventFinished, .status = kStatusCanceled}), "9: failed 13"},
      {Event({.type = kEventRangeStarted, .value = 5000000000}), "9: range -1 0 5000000000"},
      {Event({.type = kEventBegin}), "9: start"},
      {Event({.type = kEventRangeIp, .text = "127.0.0.2"}), "9: ip 127.0.0.2"},
      {Event({.type = kEventRetry, .attempt = 3}), "9: retry 3"},
      {Event({.type = kEventAttemptEnd, .attempt = 2, .status = kStatusMd5Failed}),
       "9: attempt 2 11"},
      {Event({.type = kEventFileMd5, .text = "ABC"}), "9: md5 ABC"},
      {Event({.type = kEventMd5Match}), "9: match"},
      {Event({.type = kEventFileError, .fileErrorKind = kFileErrorDiskFull, .systemError = 28}),
       "9: file error 3 28"},
      {Event({.type = kEventPackageInfoFailed, .reason = kInfoSizeNotLearned}), "9: info failed 2"},
      {Event({.type = kEventDnsCacheCleared, .status = kStatusTimeout}), "9: dns cleared 22"},
      {Event({.type = kEventDnsQueried, .text = "cdn.qel.test:1.2.3.4,5.6.7.8"}),
       "9: dns cdn.qel.test = 1.2.3.4,5.6.7.8"},
      {Event({.type = kEventDnsQueried, .text = "no colon"}), nullptr},
      {Event({.type = kEventPrepare}), "9: prepare"},
      {Event({.type = kEventThreadConfig, .connections = 24, .bufferSize = 5242880}),
       "9: threads 24 5242880"},
      {Event({.type = kEventResumed, .value = 5000000000}), "9: resumed 5000000000"},
      {Event({.type = static_cast<DownloadEventType>(5)}), nullptr},  // unknown types go nowhere
      {Event({.type = static_cast<DownloadEventType>(6)}), nullptr},
  };
  DownloaderManager manager;
  for (const Case& c : cases) {
    // A fresh callback for each case, so calls holds only that case's lines.
    RecordingCallback callback;
    manager.SetCallBack(&callback);
    manager.OnEvent(c.event);
    if (c.call)
      EXPECT_EQ(callback.calls, std::vector<std::string>{c.call}) << c.event.type;
    else
      EXPECT_TRUE(callback.calls.empty()) << c.event.type;
  }
  // Clears the pointer to the last case's callback, which went out of scope with the loop.
  manager.SetCallBack(nullptr);
}

TEST(DownloaderManager, TheNotifyWindowAndTheCallbackExcludeEachOther) {
  std::vector<std::unique_ptr<DownloadEvent>> posted;
  EngineContext context;
  // The poster checks that the window and message given to SetNotifyWindow arrive unchanged, and
  // keeps the event it now owns.
  context.poster = [&](uint64_t window, uint32_t message, std::unique_ptr<DownloadEvent> e) {
    EXPECT_EQ(window, 77u);
    EXPECT_EQ(message, 0x401u);
    posted.push_back(std::move(e));
    return true;
  };
  DownloaderManager manager(context);
  RecordingCallback callback;
  manager.SetCallBack(&callback);
  // Set after the callback, the window takes over: events go to the poster and the callback hears
  // nothing.
  manager.SetNotifyWindow(77, 0x401);
  manager.OnEvent(Event({.type = kEventFileName, .text = "a.bin"}));
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0]->text, "a.bin");  // the window owns a copy
  EXPECT_TRUE(callback.calls.empty());

  // Setting the callback again switches back: the next event reaches the callback and nothing more
  // is posted.
  manager.SetCallBack(&callback);
  manager.OnEvent(Event({.type = kEventBegin}));
  EXPECT_EQ(posted.size(), 1u);
  EXPECT_EQ(callback.calls, std::vector<std::string>{"9: start"});

  // Without a poster the window mode drops the events.
  DownloaderManager silent;
  silent.SetNotifyWindow(77, 0x401);
  silent.OnEvent(Event({.type = kEventFileName, .text = "b.bin"}));
  EXPECT_EQ(posted.size(), 1u);
}

TEST(DownloaderManager, RefusesTasksWithoutUrlAndNumberAndAfterStopAll) {
  DownloaderManager manager;
  // An empty URL with task number 0 is refused with -1 and nothing is counted.
  EXPECT_EQ(manager.AddTask("", "/tmp/", "", 0, "", "", 0, 0, 0, 0), -1);
  EXPECT_EQ(manager.GetTaskCount(), 0);
  // On an empty manager, RemoveTaskIfExists, RemoveAll and GetTaskInfo all return false.
  EXPECT_FALSE(manager.RemoveTaskIfExists(4));  // nothing to remove
  EXPECT_FALSE(manager.RemoveAll());
  TaskInfo info;
  EXPECT_FALSE(manager.GetTaskInfo(4, &info));
  // After StopAll, a task with a URL and number 3 is still refused, and StopTask(3) fails.
  EXPECT_TRUE(manager.StopAll());  // only the control thread was there
  EXPECT_EQ(manager.AddTask("https://cdn.qel.test/a.bin", "/tmp/", "", 3, "", "", 0, 0, 0, 0), -1);
  EXPECT_FALSE(manager.StopTask(3));
}

// A task manager that records what the control thread asks of it, and can
// hold the thread inside a command.
class FakeTaskManager : public ITaskManager {
 public:
  int GetTaskCount() override { return 0; }
  // Records every field the operator forwards, then waits while blocked_ is set, holding the
  // control thread inside this command.
  int AddTask(const DownloadTask& task) override {
    Record("add " + std::to_string(task.taskId) + " " + task.url + " " + task.saveDir + " " +
           task.serverMd5 + " " + std::to_string(task.flags) + " " + std::to_string(task.segments) +
           " " + std::to_string(task.maxConcurrent));
    std::unique_lock<std::mutex> hold(lock_);
    wake_.wait(hold, [this] { return !blocked_; });
    return task.taskId;
  }
  bool StopTask(int id) override { return Record("stop " + std::to_string(id)); }
  bool ResumeTask(int id) override { return Record("resume " + std::to_string(id)); }
  bool RemoveAll() override { return Record("remove all"); }
  bool RemoveTask(int id) override { return Record("remove " + std::to_string(id)); }
  bool HasTask(int) override { return false; }
  bool GetProgress(int, int64_t*, int64_t*, int*, int64_t*) override { return false; }
  std::string GetErrorText() override { return std::string(); }
  bool GetTaskStrings(int, std::string*, std::string*, std::string*) override { return false; }

  // blocked_ changes under the lock before the notify, so a waiting AddTask rechecks its condition
  // and cannot miss the change.
  void Block(bool blocked) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      blocked_ = blocked;
    }
    wake_.notify_all();
  }
  // Waits until at least count commands are recorded, then returns a copy of all recorded so far.
  std::vector<std::string> WaitFor(size_t count) {
    std::unique_lock<std::mutex> hold(lock_);
    wake_.wait(hold, [&] { return calls_.size() >= count; });
    return calls_;
  }

 private:
  // Notifies after each record so WaitFor wakes. Returning true makes stop, resume and remove
  // report success.
  bool Record(const std::string& call) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      calls_.push_back(call);
    }
    wake_.notify_all();
    return true;
  }

  std::mutex lock_;
  // One condition variable serves both waits, AddTask on blocked_ and WaitFor on the count, which
  // is why every change uses notify_all.
  std::condition_variable wake_;
  std::vector<std::string> calls_;
  bool blocked_ = false;
};

// Sets the id on both the command and its task, since add reads the task's id and the other
// commands read the command's.
TaskCommand Command(TaskCommandType type, int id) {
  TaskCommand command;
  command.type = type;
  command.taskId = id;
  command.task.taskId = id;
  return command;
}

TEST(CTaskOperator, WorksOffCommandsInOrder) {
  FakeTaskManager tasks;
  CTaskOperator control;
  ASSERT_TRUE(control.Start(&tasks));
  // A second Start on a running operator returns false.
  EXPECT_FALSE(control.Start(&tasks));  // the manager is taken once
  TaskCommand add = Command(kCommandAdd, 5);
  add.task.url = "https://h/a.bin";
  add.task.saveDir = "/d/";
  add.task.serverMd5 = "AB";
  add.task.flags = 1;
  add.task.segments = 100;
  add.task.maxConcurrent = 8;
  control.Post(add);
  control.Post(Command(kCommandStop, 5));
  control.Post(Command(kCommandResume, 5));
  control.Post(Command(kCommandRemove, 5));
  control.Post(Command(kCommandRemoveAll, 0));
  // Type 99 is skipped without reaching the manager; the stop of 6 behind it still runs, so six
  // lines are expected.
  control.Post(Command(static_cast<TaskCommandType>(99), 0));  // ignored
  control.Post(Command(kCommandStop, 6));
  EXPECT_EQ(tasks.WaitFor(6),
            (std::vector<std::string>{"add 5 https://h/a.bin /d/ AB 1 100 8", "stop 5", "resume 5",
                                      "remove 5", "remove all", "stop 6"}));
  // Stop ends the thread within 5000 ms, after which Post refuses new commands.
  EXPECT_TRUE(control.Stop(5000));
  EXPECT_FALSE(control.Post(Command(kCommandStop, 7)));
}

TEST(CTaskOperator, StopDropsQueuedCommandsAndWaitsOnlySoLong) {
  FakeTaskManager tasks;
  CTaskOperator control;
  ASSERT_TRUE(control.Start(&tasks));
  // Blocking first holds the thread inside the add, with the stop queued behind it.
  tasks.Block(true);
  control.Post(Command(kCommandAdd, 1));
  control.Post(Command(kCommandStop, 1));
  tasks.WaitFor(1);                // the thread is inside the add
  // With the thread held, Stop gives up after 50 ms and returns false.
  EXPECT_FALSE(control.Stop(50));  // it can't leave yet
  tasks.Block(false);
  EXPECT_TRUE(control.Stop(5000));
  // Only the add was recorded: Stop dropped the queued stop instead of running it.
  EXPECT_EQ(tasks.WaitFor(1).size(), 1u);  // the queued stop was dropped
}

TEST(ServerCounts, ClampsWhatTheServiceSends) {
  struct Case {
    int given;
    int segments;
    int connections;
  } cases[] = {
      {-5, 24, 24}, {0, 24, 24},      {1, 1, 1},        {64, 64, 64},
      {65, 65, 64}, {4096, 4096, 64}, {4097, 4096, 64}, {INT32_MAX, 4096, 64},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClampSegments(c.given), c.segments) << c.given;
    EXPECT_EQ(ClampConnections(c.given), c.connections) << c.given;
  }
  // The three cases expect the smaller of the two values, and a second value of 0 yields the
  // first.
  EXPECT_EQ(SegmentsForSize(4096, 100), 100);
  EXPECT_EQ(SegmentsForSize(24, 100), 24);
  EXPECT_EQ(SegmentsForSize(24, 0), 24);
}

}  // namespace
}  // namespace ns_Drav
