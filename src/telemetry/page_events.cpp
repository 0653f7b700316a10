/*
 * Turns the text a page sends into the short form the tracker keeps, and appends it to the
 * tracker's bounded list. The three markers are searched for in order, each from the end of the
 * previous one. The parts between them are joined with commas behind an opening brace, and the
 * markers' own quotes are dropped.
 */
#include "telemetry/page_events.h"

#include <string_view>

#include "telemetry/platform_tracker.h"

namespace {

constexpr std::string_view kEventMarker = ",\"event\"";
constexpr std::string_view kTimeMarker = "\",\"time\":\"";
constexpr std::string_view kDataMarker = "\",\"data\":\"";
// The compact form keeps the text from its eighth character on.
constexpr size_t kNameStart = 7;

}  // namespace

bool CompactPageEvent(const std::string& text, std::string* compact) {
  // The length check comes first, so an over-long text costs no search.
  if (text.size() > kPageEventMaxLength)
    return false;
  size_t event = text.find(kEventMarker);
  // The name part runs from the eighth character to the marker, so a marker starting earlier would
  // give it a negative length. A marker at exactly 7 gives an empty name.
  if (event == std::string::npos || event < kNameStart)
    return false;
  size_t event_end = event + kEventMarker.size();
  size_t time = text.find(kTimeMarker, event_end);
  if (time == std::string::npos)
    return false;
  size_t time_end = time + kTimeMarker.size();
  size_t data = text.find(kDataMarker, time_end);
  if (data == std::string::npos)
    return false;
  // Example: seven leading characters, then `X,"event":"click","time":"9","data":"d"}`, compact to
  // `{X:"click,9,d"}`.
  size_t data_end = data + kDataMarker.size();
  *compact = "{" + text.substr(kNameStart, event - kNameStart) +
             text.substr(event_end, time - event_end) + "," +
             text.substr(time_end, data - time_end) + "," + text.substr(data_end);
  return true;
}

void PlatformTracker::AddPageEvent(const std::string& text) {
  std::string compact;
  // Compaction happens before `lock_a_` is taken. When the list is full, new events are dropped
  // and old ones are kept.
  if (!CompactPageEvent(text, &compact))
    return;
  std::lock_guard<TrackLock> hold(lock_a_);
  if (page_events_.size() < kPageEventMaxCount)
    page_events_.push_back(std::move(compact));
}
