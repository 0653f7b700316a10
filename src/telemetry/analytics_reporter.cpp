/*
 * Holds named events in a queue under queue_lock, and one sender thread, started by the first
 * queued event, passes them to the client and flushes. Wake-ups go through wake_lock and a
 * condition variable, and the sender also wakes every second on its own. Events wait until
 * Initialise has created the client and registered the super properties. Stop sets the stop flag,
 * wakes the sender and joins it, or detaches it when it has not exited in time. The thread holds
 * its own shared_ptr to State.
 */
#include "telemetry/analytics_reporter.h"

#include <chrono>

#include "foundation/log.h"
#include "telemetry/analytics_reporter_state.h"

namespace {

constexpr int kIdleWaitMs = 1000;

}  // namespace

bool AnalyticsReporter::State::Wake(bool try_only) {
  // With try_only, a held wake_lock makes this return false. woken is set under the lock, so a
  // wake-up that lands between the waiter's check and its wait is not lost.
  std::unique_lock<std::mutex> hold(wake_lock, std::defer_lock);
  if (try_only) {
    if (!hold.try_lock())
      return false;
  } else {
    hold.lock();
  }
  woken = true;
  wake.notify_all();
  return true;
}

void AnalyticsReporter::State::WaitWake(int ms) {
  std::unique_lock<std::mutex> hold(wake_lock);
  wake.wait_for(hold, std::chrono::milliseconds(ms), [this] { return woken; });
  // Cleared whether woken or timed out, so several wake-ups before one wait count as one.
  woken = false;
}

void AnalyticsReporter::State::DeliverTaken(
    std::deque<std::pair<std::string, PropertySet>>* taken) {
  bool give_up = false;
  for (auto& [name, properties] : *taken) {
    LOG_INFO("[INFO] sensors, event=[%s].", name.c_str());
    client->Track(name, properties);
    // Flushes after each event while the client's queue holds records. After a failed flush during
    // stop, later events are still tracked but not flushed.
    if (give_up || client->queue().Size() == 0)
      continue;
    if (!client->Flush()) {
      LOG_ERROR("[ERROR] sensors flush failed! event=[%s]", name.c_str());
      // At close a dead collector must not hold every remaining event for
      // another attempt: they go to the staging file instead.
      give_up = stop.load();
    }
  }
}

void AnalyticsReporter::State::Run() {
  for (;;) {
    WaitWake(kIdleWaitMs);
    // Before initialisation events stay queued, and a stop at that point ends the thread with them
    // undelivered.
    if (!initialised.load()) {
      if (stop.load())
        break;
      continue;
    }
    std::deque<std::pair<std::string, PropertySet>> taken;
    {
      std::lock_guard<std::mutex> hold(queue_lock);
      // Swapped out so callers can keep queuing while delivery runs without queue_lock.
      taken.swap(queue);
    }
    DeliverTaken(&taken);
    bool empty;
    {
      std::lock_guard<std::mutex> hold(queue_lock);
      empty = queue.empty();
    }
    // Exits only on stop with nothing newly queued, so events added during delivery get another
    // pass.
    if (stop.load() && empty)
      break;
  }
  if (initialised.load())
    client->Shutdown();
  LOG_INFO("[INFO] sensors, exit thread.");
  // exited is set under wake_lock, so Stop's predicate wait sees it.
  std::lock_guard<std::mutex> hold(wake_lock);
  exited = true;
  wake.notify_all();
}

AnalyticsReporter::AnalyticsReporter(AnalyticsReporterOptions options)
    : state_(std::make_shared<State>(std::move(options))) {}

AnalyticsReporter::~AnalyticsReporter() {
  Stop();
}

bool AnalyticsReporter::Initialise(const std::vector<std::string>& servers,
                                   const std::string& distinct_id,
                                   const std::string& tid,
                                   bool privacy,
                                   const PropertySet& super_properties) {
  State& s = *state_;
  {
    std::lock_guard<std::mutex> hold(s.init_lock);
    // Later calls, including after a failure, return the first result without trying again.
    if (s.init_called)
      return s.init_result;
    s.init_called = true;
    AnalyticsClientOptions options;
    options.queue.staging_path = s.options.staging_folder + "qel_sensors";
    options.queue.servers = servers;
    options.queue.tls = s.options.tls;
    options.queue.timeout_seconds = s.options.timeout_seconds;
    options.queue.diagnostic = s.options.diagnostic;
    options.distinct_id = distinct_id;
    s.client = AnalyticsClient::Create(std::move(options));
    s.init_result = s.client != nullptr;
  }
  LOG_INFO("[INFO] sensors init tid=[%s], did=[%s], privacyPostpone=[%d], result=[%d].",
           tid.c_str(), distinct_id.c_str(), privacy ? 1 : 0, s.init_result ? 1 : 0);
  if (!s.init_result)
    return false;
  PropertySet super = PresetProperties(s.options.preset ? *s.options.preset : CurrentPresetFacts());
  super.SetText("tid", tid);
  super.Merge(super_properties);
  // Registered before initialised is set, so the sender never tracks a waiting event without these
  // properties.
  s.client->RegisterSuperProperties(super);
  s.initialised.store(true);
  s.Wake(false);
  return true;
}

bool AnalyticsReporter::initialised() const {
  return state_->initialised.load();
}

void AnalyticsReporter::RegisterSuperProperty(const std::string& key, const std::string& text) {
  if (!initialised())
    return;
  PropertySet set;
  set.SetText(key, text);
  RegisterSuperProperties(set);
}

void AnalyticsReporter::RegisterSuperProperties(const PropertySet& set) {
  if (initialised())
    state_->client->RegisterSuperProperties(set);
}

void AnalyticsReporter::RegisterProductProperties(int pid,
                                                  const std::string& pver,
                                                  const std::string& psource,
                                                  const std::string& pbrand,
                                                  const std::string& plang,
                                                  const std::string& pname) {
  if (!initialised())
    return;
  PropertySet set;
  set.SetNumber("pid", pid);
  set.SetText("pver", pver);
  set.SetText("psource", psource);
  set.SetText("pbrand", pbrand);
  set.SetText("plang", plang);
  set.SetText("pname", pname);
  RegisterSuperProperties(set);
}

bool AnalyticsReporter::ClaimStartupEvent() {
  std::lock_guard<std::mutex> hold(state_->init_lock);
  bool first = !state_->startup_claimed;
  state_->startup_claimed = true;
  return first;
}

void AnalyticsReporter::Queue(const std::string& name, PropertySet properties) {
  State& s = *state_;
  {
    std::lock_guard<std::mutex> hold(s.queue_lock);
    s.queue.emplace_back(name, std::move(properties));
    // No thread is started once stop is set, and events queued after that stay in the queue.
    if (!s.thread_started && !s.stop.load()) {
      s.thread_started = true;
      // The lambda holds its own shared_ptr, so State outlives the reporter when Stop detaches the
      // thread.
      s.thread = std::thread([keep = state_] { keep->Run(); });
    }
  }
  s.Wake(false);
}

bool AnalyticsReporter::TryReportCrash(const CrashRecord& crash) {
  State& s = *state_;
  PropertySet properties = CrashProperties(crash);
  {
    // try_to_lock keeps a crash handler from blocking on a lock another thread holds. This path
    // never starts the sender thread.
    std::unique_lock<std::mutex> hold(s.queue_lock, std::try_to_lock);
    if (!hold.owns_lock())
      return false;
    s.queue.emplace_back("downloader_crash", std::move(properties));
  }
  // Without the wake-up the sender still finds it within its idle wait.
  s.Wake(true);
  return true;
}

void AnalyticsReporter::Stop(int wait_ms) {
  State& s = *state_;
  s.stop.store(true);
  bool started;
  {
    std::lock_guard<std::mutex> hold(s.queue_lock);
    started = s.thread_started;
  }
  if (!started) {
    // With no sender thread, an initialised client is shut down here instead, under init_lock.
    std::lock_guard<std::mutex> hold(s.init_lock);
    if (s.client && s.initialised.load())
      s.client->Shutdown();
    return;
  }
  s.Wake(false);
  bool exited;
  {
    std::unique_lock<std::mutex> hold(s.wake_lock);
    // Waits on exited rather than joining, so the wait can time out after wait_ms.
    exited = s.wake.wait_for(hold, std::chrono::milliseconds(wait_ms), [&s] { return s.exited; });
  }
  if (!s.thread.joinable())
    return;
  // A thread that timed out is detached. It keeps its own State and may still finish later.
  if (exited)
    s.thread.join();
  else
    s.thread.detach();  // it holds its own reference to the state
}
