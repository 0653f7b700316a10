// The JSON body of one track record, from a snapshot of the tracker.
#ifndef QEL_TELEMETRY_TRACK_RECORD_H_
#define QEL_TELEMETRY_TRACK_RECORD_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "telemetry/crash_record.h"
#include "telemetry/dependent_lists.h"

// What the record tells of the machine outside privacy mode.
struct TrackSystemFacts {
  std::string os_version;  // the kernel's major.minor.patch
  bool is_64bit = false;
  std::string browser_version = "-";
  int64_t utc_offset_seconds = 0;
  uint32_t system_lcid = 0;
  std::string screen_size = "0*0";  // width "*" height
};

struct TrackRecordInput {
  std::string product_id;
  std::string own_version;  // "%d.%d.%d.%d"
  std::string name_digits;
  std::map<std::string, std::string> properties;
  bool privacy = false;
  TrackSystemFacts facts;
  int64_t process_start = 0;
  int64_t end_time = 0;
  int64_t close_time = 0;
  std::string download_state;
  std::string install_state;
  std::string host_list;
  std::string url_list;
  DependentLists dependents;
  CrashRecord crash;
  std::vector<std::string> extra_info;
  std::vector<std::string> page_events;
  bool first_install = true;
};

// The compact JSON text. A member whose name is already there (a property
// named like a fixed member) is not added again: the first one wins.
std::string BuildTrackRecord(const TrackRecordInput& input);

constexpr size_t kRemarkLimit = 2000;
// `texts` joined with ","; joining stops after the text that takes the
// result past kRemarkLimit characters.
std::string JoinRemark(const std::vector<std::string>& texts);

// The value of `key`; empty when missing.
std::string TrackPropertyValue(const std::map<std::string, std::string>& properties,
                               const std::string& key);

// The keys joined with ","; "-" when there are none.
std::string JoinKeys(const std::map<std::string, int>& counters);

#endif  // QEL_TELEMETRY_TRACK_RECORD_H_
