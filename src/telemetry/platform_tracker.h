// The platform tracker: what happened to the installation over the whole
// run (outcome, timings, hosts, dependent products, crash, machine facts),
// sent as one JSON track record, or one per dependent product, to the
// service when the installer closes or crashes. Each record is also kept as
// a file in the program's private temporary folder.
//
// One object per run, made by the program and passed to whoever feeds it.
// Lock A guards the counters, the lists, the tracking identifier and the
// installer log path; lock B the dependent records; lock C the properties,
// the base address, the screen size and the crash record, and is held while
// a record is sent. The tracker never holds two of them at once.
#ifndef QEL_TELEMETRY_PLATFORM_TRACKER_H_
#define QEL_TELEMETRY_PLATFORM_TRACKER_H_

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "net/curl_setup.h"
#include "telemetry/crash_record.h"
#include "telemetry/dependent_lists.h"
#include "telemetry/install_telemetry.h"
#include "telemetry/track_lock.h"
#include "telemetry/track_record.h"

struct TrackTime {
  int64_t seconds = 0;  // since 1970
  std::tm local{};      // the same moment in the local time zone
};

struct TrackerOptions {
  // The service base the track path is appended to (ServerHost, with "/").
  std::string base_address;
  std::string own_version;   // "A.B.C.D"; empty without one
  std::string own_exe_name;  // its digits name the product
  ns_Drav::TlsSettings tls;
  // Where the copies of the records go, with "/"; empty: no copies.
  std::string copy_folder;
  // Null: the system's clock.
  std::function<TrackTime()> clock;
  int timeout_seconds = 10;
  TrackSystemFacts facts;
};

// The options of this machine and executable: the version and name of the
// running program, the private temporary folder, the system's clock and
// facts. `base_address` and `tls` are the caller's.
TrackerOptions SystemTrackerOptions(const std::string& base_address,
                                    const ns_Drav::TlsSettings& tls);

class PlatformTracker {
 public:
  explicit PlatformTracker(TrackerOptions options);
  PlatformTracker(const PlatformTracker&) = delete;
  PlatformTracker& operator=(const PlatformTracker&) = delete;

  // Sending is allowed from now on; `fork_reporting` makes one record per
  // dependent product.
  void SetEnabled(bool enabled, bool fork_reporting);
  void SetBaseAddress(const std::string& base_address);
  // "W*H" in pixels.
  void SetScreenSize(const std::string& size);

  // Values are stored in the locale's character set. Integers are written
  // as unsigned 32-bit decimals, 64-bit ones as signed decimals.
  void SetTrackProperty(const std::string& key, const std::string& value);
  void SetTrackPropertyInt(const std::string& key, int32_t value);
  void SetTrackPropertyInt64(const std::string& key, int64_t value);
  // Empty when missing.
  std::string GetTrackProperty(const std::string& key);

  // Each makes the product's record when it is missing.
  void SetDependentForce(int product_id, bool force);
  void SetDependentMd5List(int product_id, const std::string& md5_list);
  void SetDependentDownloadError(int product_id, int error);
  void SetDependentInstallError(int product_id, int error);
  void SetDependentVersion(int product_id, const std::string& version);
  void SetDependentTimes(int product_id, const DependentTimes& times);

  void CountHost(const std::string& address);
  void CountUrl(const std::string& url);
  // ExtraInfoText(key, value, quoted), unless the same text is there.
  void AddExtraInfo(const std::string& key, const std::string& value, bool quoted);
  // The compact form (CompactPageEvent); dropped when it has none or the
  // list is full.
  void AddPageEvent(const std::string& text);

  void SetCrashInfo(const CrashRecord& crash);

  void ClearFirstInstall() { first_install_ = false; }
  bool IsFirstInstall() const { return first_install_; }
  void SetInstallerLogPath(const std::string& path);
  std::string GetInstallerLogPath();
  void SetTrackingId(const std::string& id);
  std::string GetTrackingId();

  // Builds and sends the record(s) and writes their copies; nothing unless
  // enabled with a client_sign. `privacy`: download-first mode.
  void SendTrackEvent(bool privacy);

  // For the crash handler, which must not wait on a lock its own thread may
  // hold: both return false, doing nothing more, when a lock is busy.
  // Stores the crash record and closetype 5.
  bool TryRecordCrash(const CrashRecord& crash);
  bool TrySendTrackEvent(bool privacy);
  // Runs `work` while the properties are held still (lock C); the crash
  // tests fault inside it.
  void RunWithPropertiesLocked(const std::function<void()>& work);

 private:
  struct Gathered;

  TrackTime Now() const;
  bool Send(bool privacy, bool wait);
  bool Gather(bool wait, Gathered* out);
  bool SendOne(const Gathered& gathered,
               bool wait,
               int dependent_id,
               const DependentRecord* dependent);
  void PostAndKeep(const std::string& product_id, const std::string& body);
  void KeepCopy(const std::string& product_id, const std::string& body);

  const TrackerOptions options_;
  const int64_t process_start_;
  std::atomic<bool> enabled_{false};
  std::atomic<bool> fork_reporting_{false};
  std::atomic<bool> first_install_{true};

  TrackLock lock_a_;
  std::map<std::string, int> hosts_;
  std::map<std::string, int> urls_;
  std::vector<std::string> extra_info_;
  std::vector<std::string> page_events_;
  std::string tracking_id_;
  std::string installer_log_;

  TrackLock lock_b_;
  std::map<int, DependentRecord> dependents_;

  TrackLock lock_c_;
  std::string base_address_;
  std::string screen_size_;
  std::map<std::string, std::string> properties_;
  CrashRecord crash_;
};

#endif  // QEL_TELEMETRY_PLATFORM_TRACKER_H_
