/*
 * Turns the per-product dependent records into the five ';'-joined lists of the track record. It
 * also holds the tracker's setters that fill those records while holding lock_b_. Each setter
 * creates the product's record through map operator[] on first use, so calling any one setter
 * registers the product with default values for the other fields.
 */
#include "telemetry/dependent_lists.h"

#include "telemetry/platform_tracker.h"

namespace {

void Append(std::string& list, const std::string& entry) {
  if (!list.empty())
    list += ";";
  list += entry;
}

std::string Pair(int id, long long value) {
  return std::to_string(id) + "," + std::to_string(value);
}

std::string Span(int id, uint32_t start, uint32_t end) {
  return std::to_string(id) + ":" + std::to_string(start) + "," + std::to_string(end);
}

}  // namespace

DependentLists BuildDependentLists(const std::map<int, DependentRecord>& records) {
  DependentLists lists;
  // std::map walks the records in ascending id. For example, product 7 with force set and download
  // error 3, followed by product 12 with neither, gives tasks "7,1;12,0" and down_fail "7,3;12,0".
  for (const auto& [id, record] : records) {
    Append(lists.tasks, Pair(id, record.force ? 1 : 0));
    Append(lists.down_time, Span(id, record.times.down_start, record.times.down_end));
    Append(lists.down_fail, Pair(id, record.download_error));
    Append(lists.install_time, Span(id, record.times.install_start, record.times.install_end));
    Append(lists.install_fail, Pair(id, record.install_error));
  }
  // Only the two failure lists fall back to "-" when there are no records; tasks and both time
  // lists stay empty.
  if (lists.down_fail.empty())
    lists.down_fail = "-";
  if (lists.install_fail.empty())
    lists.install_fail = "-";
  return lists;
}

void PlatformTracker::SetDependentForce(int product_id, bool force) {
  std::lock_guard<TrackLock> hold(lock_b_);
  dependents_[product_id].force = force;
}

void PlatformTracker::SetDependentMd5List(int product_id, const std::string& md5_list) {
  std::lock_guard<TrackLock> hold(lock_b_);
  dependents_[product_id].md5_list = md5_list;
}

void PlatformTracker::SetDependentDownloadError(int product_id, int error) {
  std::lock_guard<TrackLock> hold(lock_b_);
  dependents_[product_id].download_error = error;
}

void PlatformTracker::SetDependentInstallError(int product_id, int error) {
  std::lock_guard<TrackLock> hold(lock_b_);
  dependents_[product_id].install_error = error;
}

void PlatformTracker::SetDependentVersion(int product_id, const std::string& version) {
  std::lock_guard<TrackLock> hold(lock_b_);
  dependents_[product_id].version = version;
}

void PlatformTracker::SetDependentTimes(int product_id, const DependentTimes& times) {
  std::lock_guard<TrackLock> hold(lock_b_);
  dependents_[product_id].times = times;
}
