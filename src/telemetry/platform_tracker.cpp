/*
 * Holds one run's tracking state behind three locks and offers the setters and getters the rest of
 * the program feeds it through. Each method takes only the lock of the fields it touches.
 * Conversions and text building are done before locking, so the lock is held only for the store.
 * The crash path tries its lock without waiting.
 */
#include "telemetry/platform_tracker.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "foundation/text.h"
#include "platform/clock.h"

namespace {

constexpr int kCloseTypeCrash = 5;

}  // namespace

// `options_` is declared first, so it is already set when Now() reads its clock. The later
// initialisers read `options_`, not the moved-from parameter.
PlatformTracker::PlatformTracker(TrackerOptions options)
    : options_(std::move(options)),
      process_start_(Now().seconds),
      base_address_(options_.base_address),
      screen_size_(options_.facts.screen_size) {}

TrackTime PlatformTracker::Now() const {
  if (options_.clock)
    return options_.clock();
  return TrackTime{UnixTimeSeconds(), LocalTimeNow()};
}

void PlatformTracker::SetEnabled(bool enabled, bool fork_reporting) {
  // `fork_reporting_` is written before `enabled_`. Both are sequentially consistent atomics, so a
  // reader that sees `enabled_` set and then reads `fork_reporting_` gets this call's value.
  fork_reporting_ = fork_reporting;
  enabled_ = enabled;
}

void PlatformTracker::SetBaseAddress(const std::string& base_address) {
  std::lock_guard<TrackLock> hold(lock_c_);
  base_address_ = base_address;
}

void PlatformTracker::SetScreenSize(const std::string& size) {
  std::lock_guard<TrackLock> hold(lock_c_);
  screen_size_ = size;
}

void PlatformTracker::SetTrackProperty(const std::string& key, const std::string& value) {
  // The conversion runs before `lock_c_` is taken.
  std::string text = WideToAnsi(value);
  std::lock_guard<TrackLock> hold(lock_c_);
  properties_[key] = std::move(text);
}

void PlatformTracker::SetTrackPropertyInt(const std::string& key, int32_t value) {
  // Negative values wrap through the unsigned cast. For example, -1 is stored as "4294967295".
  SetTrackProperty(key, std::to_string(static_cast<uint32_t>(value)));
}

void PlatformTracker::SetTrackPropertyInt64(const std::string& key, int64_t value) {
  SetTrackProperty(key, std::to_string(value));
}

std::string PlatformTracker::GetTrackProperty(const std::string& key) {
  std::lock_guard<TrackLock> hold(lock_c_);
  return TrackPropertyValue(properties_, key);
}

void PlatformTracker::CountHost(const std::string& address) {
  std::lock_guard<TrackLock> hold(lock_a_);
  ++hosts_[address];
}

void PlatformTracker::CountUrl(const std::string& url) {
  std::lock_guard<TrackLock> hold(lock_a_);
  ++urls_[url];
}

void PlatformTracker::AddExtraInfo(const std::string& key, const std::string& value, bool quoted) {
  // Duplicates are found by a linear search over the whole list. The text is built before locking.
  std::string text = ExtraInfoText(key, value, quoted);
  std::lock_guard<TrackLock> hold(lock_a_);
  if (std::find(extra_info_.begin(), extra_info_.end(), text) == extra_info_.end())
    extra_info_.push_back(std::move(text));
}

void PlatformTracker::SetCrashInfo(const CrashRecord& crash) {
  std::lock_guard<TrackLock> hold(lock_c_);
  crash_ = crash;
}

void PlatformTracker::RunWithPropertiesLocked(const std::function<void()>& work) {
  std::lock_guard<TrackLock> hold(lock_c_);
  work();
}

bool PlatformTracker::TryRecordCrash(const CrashRecord& crash) {
  // The final false asks for a non-waiting acquire. If `lock_c_` is busy, nothing is stored.
  TrackHold hold(lock_c_, false);
  if (!hold.held())
    return false;
  crash_ = crash;
  // The crash's close type overwrites any earlier "closetype" property.
  properties_["closetype"] = std::to_string(kCloseTypeCrash);
  return true;
}

void PlatformTracker::SetInstallerLogPath(const std::string& path) {
  std::lock_guard<TrackLock> hold(lock_a_);
  installer_log_ = path;
}

std::string PlatformTracker::GetInstallerLogPath() {
  std::lock_guard<TrackLock> hold(lock_a_);
  // Returns a copy, so the caller never reads the member outside the lock.
  return installer_log_;
}

void PlatformTracker::SetTrackingId(const std::string& id) {
  std::lock_guard<TrackLock> hold(lock_a_);
  tracking_id_ = id;
}

std::string PlatformTracker::GetTrackingId() {
  std::lock_guard<TrackLock> hold(lock_a_);
  return tracking_id_;
}
