// Feeds arbitrary lines to the page-event compaction and builds a track
// record around what it kept, with the same bytes as a property; the
// record must stay a JSON object.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/json_object.h"
#include "telemetry/page_events.h"
#include "telemetry/platform_tracker.h"
#include "telemetry/track_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  PlatformTracker tracker{TrackerOptions()};
  TrackRecordInput input;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    tracker.AddPageEvent(line);
    std::string compact;
    if (CompactPageEvent(line, &compact)) {
      if (compact.size() > line.size() || compact[0] != '{')
        abort();
      input.page_events.push_back(compact);
    }
    if (end == std::string::npos)
      break;
    at = end + 1;
  }
  input.properties[text.substr(0, 16)] = text;
  input.extra_info.push_back(text);
  std::string body = BuildTrackRecord(input);
  CJsonObject record;
  int32_t first = -1;
  if (!record.ParseText(body) || !record.GetMember("is_first_install", first) || first != 1)
    abort();
  return 0;
}
