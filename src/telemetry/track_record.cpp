/*
 * Builds the JSON body of one track record, adding members in a fixed order. Privacy mode replaces
 * the machine facts, time zone and locale by placeholder values, and the helpers add the dependent
 * lists and crash fields.
 */
#include "telemetry/track_record.h"

#include "foundation/json_object.h"
#include "foundation/text.h"
#include "telemetry/track_state_codes.h"

namespace {

std::string Seconds(int64_t seconds) {
  // Cast to 32 bits unsigned, so a negative time wraps: -1 gives "4294967295".
  return std::to_string(static_cast<uint32_t>(seconds));
}

void AddMachineFacts(CJsonObject& record, const TrackRecordInput& in) {
  const TrackSystemFacts& facts = in.facts;
  // In privacy mode the record says "unknown", bits "0" and auto_install "2"; otherwise the real
  // facts and "0".
  record.AddMember("winver", in.privacy ? std::string("unknown") : facts.os_version);
  record.AddMember("winbits", in.privacy ? "0" : facts.is_64bit ? "64" : "32");
  record.AddMember("auto_install", in.privacy ? "2" : "0");
  // An empty browser version is written as "-".
  record.AddMember("iever", facts.browser_version.empty() ? "-" : facts.browser_version);
}

void AddDependentLists(CJsonObject& record, const DependentLists& lists) {
  record.AddMember("bindtasks", lists.tasks);
  record.AddMember("binddownfail", lists.down_fail);
  record.AddMember("bindinstallfail", lists.install_fail);
  record.AddMember("binddowntime", lists.down_time);
  record.AddMember("bindinstalltime", lists.install_time);
}

void AddCrash(CJsonObject& record, const CrashRecord& crash) {
  record.AddMember("crash", crash.crash ? "1" : "0");
  record.AddMember("crashcode", std::to_string(crash.code));
  record.AddMember("crashattr", CrashAddressText(crash.address));
  record.AddMember("crashoffset", std::to_string(crash.offset));
  record.AddMember("crashfilename", WideToAnsi(crash.module));
  record.AddMember("crashsection", WideToAnsi(crash.section));
}

}  // namespace

std::string BuildTrackRecord(const TrackRecordInput& in) {
  CJsonObject record;
  record.AddMember("product_id", in.product_id);
  record.AddMember("qelver", "204");
  record.AddMember("qelversion", in.own_version);
  record.AddMember("qelnamepid", in.name_digits);
  // Properties come after the first four fixed members, so they cannot replace those. Because the
  // first member with a name wins, they do override every fixed member added after them, such as
  // "winver" or "timezone".
  for (const auto& [key, value] : in.properties)
    record.AddMember(key, value);
  AddMachineFacts(record, in);
  record.AddMember("qelstart", Seconds(in.process_start));
  record.AddMember("qelend", Seconds(in.end_time));
  record.AddMember("downstate", in.download_state);
  record.AddMember("installstate", in.install_state);
  record.AddMember("cdniplist", in.host_list);
  record.AddMember("cdnurllist", in.url_list);
  AddDependentLists(record, in.dependents);
  AddCrash(record, in.crash);
  record.AddMember("timezone", in.privacy ? "0" : TimezoneText(in.facts.utc_offset_seconds));
  record.AddMember("syslcid", in.privacy ? "0" : std::to_string(in.facts.system_lcid));
  record.AddMember("srceensize", in.facts.screen_size);
  record.AddMember("qelclose", Seconds(in.close_time));
  record.AddMember("remark1", JoinRemark(in.extra_info));
  record.AddMember("remark2", JoinRemark(in.page_events));
  record.AddMember("remark3", "");
  // The client_sign property again; empty when it is missing.
  record.AddMember("qeltrackid", TrackPropertyValue(in.properties, "client_sign"));
  // A number, not a text, unlike the other flags.
  record.AddMember("is_first_install", static_cast<int32_t>(in.first_install ? 1 : 0));
  return record.ToCompactText();
}

std::string JoinRemark(const std::vector<std::string>& texts) {
  std::string joined;
  for (const std::string& text : texts) {
    // The check runs before a text is added, so the result can go past the limit by one whole
    // text: with texts of 1500 characters, two are joined (3001 characters), then joining stops.
    if (joined.size() > kRemarkLimit)
      break;
    if (!joined.empty())
      joined += ",";
    joined += text;
  }
  return joined;
}

std::string JoinKeys(const std::map<std::string, int>& counters) {
  std::string joined;
  for (const auto& entry : counters) {
    if (!joined.empty())
      joined += ",";
    joined += entry.first;
  }
  // An empty map, or one whose only key is empty, gives "-".
  return joined.empty() ? "-" : joined;
}

std::string TrackPropertyValue(const std::map<std::string, std::string>& properties,
                               const std::string& key) {
  auto it = properties.find(key);
  return it == properties.end() ? std::string() : it->second;
}
