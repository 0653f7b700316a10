// Sending the track record(s): what is gathered once, what each record
// adds, the request, and the copy in the private temporary folder.
#include <array>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "foundation/text.h"
#include "machine/system_info.h"
#include "net/curl_request.h"
#include "net/curl_text.h"
#include "platform/file_io.h"
#include "telemetry/platform_tracker.h"
#include "telemetry/track_state_codes.h"

// A snapshot taken once per send under locks A and B, shared by every record that send produces.
struct PlatformTracker::Gathered {
  bool privacy = false;
  std::string own_version;
  std::string name_digits;
  std::string host_list;
  std::string url_list;
  int64_t end_time = 0;
  std::vector<std::string> extra_info;
  std::vector<std::string> page_events;
  std::map<int, DependentRecord> dependents;
};

namespace {

std::string OwnVersionText(const std::string& version) {
  std::array<int, 4> v = ParseVersion(version);
  char text[64];
  snprintf(text, sizeof(text), "%d.%d.%d.%d", v[0], v[1], v[2], v[3]);
  return text;
}

std::string Digits(const std::string& name) {
  // Keeps only the ASCII digits: "setup_v2_31" gives "231".
  std::string digits;
  for (char c : name) {
    if (c >= '0' && c <= '9')
      digits += c;
  }
  return digits;
}

struct Outcome {
  int down_status = 0, down_code = 0, install_status = 0, install_code = 0;
};

// A dependent product's own record: status 3 without an error, else 2.
Outcome DependentOutcome(const DependentRecord& record) {
  Outcome outcome;
  outcome.down_code = record.download_error;
  outcome.down_status = record.download_error == 0 ? 3 : 2;
  outcome.install_code = record.install_error;
  outcome.install_status = record.install_error == 0 ? 3 : 2;
  return outcome;
}

// Missing properties read as 0, so a record without "downstatus" counts as closed before the end.
Outcome PropertyOutcome(const std::map<std::string, std::string>& properties) {
  Outcome outcome;
  outcome.down_status = DecimalValue(TrackPropertyValue(properties, "downstatus"));
  outcome.down_code = DecimalValue(TrackPropertyValue(properties, "downcode"));
  outcome.install_status = DecimalValue(TrackPropertyValue(properties, "installstatus"));
  outcome.install_code = DecimalValue(TrackPropertyValue(properties, "installcode"));
  return outcome;
}

void FillStateCodes(const Outcome& outcome,
                    const std::map<std::string, std::string>& properties,
                    const CrashRecord& crash,
                    TrackRecordInput* in) {
  DownloadStateInput down;
  down.status = outcome.down_status;
  down.code = outcome.down_code;
  down.closetype = DecimalValue(TrackPropertyValue(properties, "closetype"));
  down.crashed = crash.crash != 0;
  down.resumedown = TrackPropertyValue(properties, "resumedown");
  // The close type and crash flag shape only the download code; the install code uses status and
  // code alone.
  in->download_state = DownloadStateCode(down);
  in->install_state = InstallStateCode(outcome.install_status, outcome.install_code);
}

// The product id names a file: letters, digits, "-" and "_" only.
bool IsPlainName(const std::string& name) {
  // An empty id passes the loop, giving a file named "QEL__T" and the time stamp.
  for (unsigned char c : name) {
    if (!isalnum(c) && c != '-' && c != '_')
      return false;
  }
  return true;
}

}  // namespace

void PlatformTracker::SendTrackEvent(bool privacy) {
  Send(privacy, true);
}

bool PlatformTracker::TrySendTrackEvent(bool privacy) {
  return Send(privacy, false);
}

// Checks and adjusts the properties under lock C, gathers a snapshot under A and B, then sends one
// record or one per dependent, taking C again for each. `wait` decides at every lock whether to
// block or to give up.
bool PlatformTracker::Send(bool privacy, bool wait) {
  // A disabled tracker counts as sent.
  if (!enabled_)
    return true;
  {
    TrackHold hold(lock_c_, wait);
    // Only the try mode gets here; it reports the busy lock as not sent.
    if (!hold.held())
      return false;
    // Without a client_sign nothing is sent, yet the call counts as done.
    if (TrackPropertyValue(properties_, "client_sign").empty())
      return true;
    // A privacy close of type "13" is reported as status 0, which DownloadStateCode turns into
    // "1013".
    if (privacy && TrackPropertyValue(properties_, "closetype") == "13")
      properties_["downstatus"] = std::to_string(0);
  }
  Gathered gathered;
  gathered.privacy = privacy;
  if (!Gather(wait, &gathered))
    return false;
  // With fork reporting one record goes out per dependent product and none when there are no
  // dependents; the first failure stops the rest.
  if (!fork_reporting_)
    return SendOne(gathered, wait, 0, nullptr);
  for (const auto& [id, record] : gathered.dependents) {
    if (!SendOne(gathered, wait, id, &record))
      return false;
  }
  return true;
}

// Locks A and B are taken one after the other and never together. Its first three steps need no
// lock.
bool PlatformTracker::Gather(bool wait, Gathered* out) {
  out->own_version = OwnVersionText(options_.own_version);
  out->name_digits = Digits(options_.own_exe_name);
  out->end_time = Now().seconds;
  {
    TrackHold hold(lock_a_, wait);
    if (!hold.held())
      return false;
    out->host_list = JoinKeys(hosts_);
    out->url_list = JoinKeys(urls_);
    out->extra_info = extra_info_;
    out->page_events = page_events_;
  }
  TrackHold hold(lock_b_, wait);
  if (!hold.held())
    return false;
  out->dependents = dependents_;
  return true;
}

bool PlatformTracker::SendOne(const Gathered& gathered,
                              bool wait,
                              int dependent_id,
                              const DependentRecord* dependent) {
  TrackHold hold(lock_c_, wait);
  if (!hold.held())
    return false;
  TrackRecordInput in;
  Outcome outcome;
  // These writes stay in properties_ after this record, so the following records and sends start
  // from the last dependent's values.
  if (dependent) {
    std::string id = std::to_string(dependent_id);
    properties_["product_id"] = id;
    properties_["startupproduct"] = id;
    properties_["serverxmlmd5"] = WideToAnsi(dependent->md5_list);
    in.name_digits = id;
    outcome = DependentOutcome(*dependent);
  } else {
    in.name_digits = gathered.name_digits;
    outcome = PropertyOutcome(properties_);
  }
  in.product_id = TrackPropertyValue(properties_, "product_id");
  in.own_version = gathered.own_version;
  in.properties = properties_;
  in.privacy = gathered.privacy;
  in.facts = options_.facts;
  in.facts.screen_size = screen_size_;
  in.process_start = process_start_;
  in.end_time = gathered.end_time;
  // Taken per record, so each record of a fork send has its own close time.
  in.close_time = Now().seconds;
  // Must follow the branch above, which fills `outcome`.
  FillStateCodes(outcome, properties_, crash_, &in);
  in.host_list = gathered.host_list;
  in.url_list = gathered.url_list;
  // A record of its own per dependent product lists none of them.
  in.dependents =
      BuildDependentLists(dependent ? std::map<int, DependentRecord>() : gathered.dependents);
  in.crash = crash_;
  in.extra_info = gathered.extra_info;
  in.page_events = gathered.page_events;
  in.first_install = first_install_;
  // Runs with lock C still held, which PostAndKeep needs.
  PostAndKeep(in.product_id, BuildTrackRecord(in));
  return true;
}

// Called with lock C held.
void PlatformTracker::PostAndKeep(const std::string& product_id, const std::string& body) {
  // base_address_ must end with "/", as "rest/..." is appended directly.
  std::string url = base_address_ + "rest/v2/downloader/track?client_sign=" +
                    EscapeUrlValue(TrackPropertyValue(properties_, "client_sign"));
  int status = 0;
  // The answer and status are ignored: the copy is kept whatever the outcome.
  ns_Drav::CurlRequest(options_.tls, ns_Drav::kRequestPost, url, {"Content-Type: application/json"},
                       true, false, body, &status, options_.timeout_seconds);
  KeepCopy(product_id, body);
}

// A new file only: an existing one, or a link planted at its name, is left
// alone.
void PlatformTracker::KeepCopy(const std::string& product_id, const std::string& body) {
  // No copy without a folder, or for a product id that could leave the folder or break the name.
  if (options_.copy_folder.empty() || !IsPlainName(product_id))
    return;
  std::tm local = Now().local;
  char stamp[32];
  if (strftime(stamp, sizeof(stamp), "%Y%m%d%H%M%S", &local) == 0)
    return;
  // E.g. "<folder>QEL_123_T" followed by fourteen digits and ".json".
  std::string path = options_.copy_folder + "QEL_" + product_id + "_T" + stamp + ".json";
  int error = 0;
  // Creating only a new file means a second record of the same product within the same second is
  // not kept.
  int fd = OpenFile(path, FileOpen::kCreateNew, &error);
  if (fd < 0)
    return;
  WriteFileAt(fd, 0, body.data(), body.size());
  CloseFile(fd);
}
