/*
 * Fills the tracker's options from the running system: the given base address and TLS settings,
 * the program's version, exe name, private temporary folder for the record copies, and the machine
 * facts the record reports outside privacy mode.
 */
#include "machine/system_info.h"
#include "platform/clock.h"
#include "platform/known_folders.h"
#include "platform/locale_id.h"
#include "platform/machine.h"
#include "telemetry/platform_tracker.h"

TrackerOptions SystemTrackerOptions(const std::string& base_address,
                                    const ns_Drav::TlsSettings& tls) {
  TrackerOptions options;
  options.base_address = base_address;
  options.tls = tls;
  options.own_version = GetOwnVersion();
  options.own_exe_name = GetOwnExeName();
  options.copy_folder = GetPrivateTempFolder();
  options.facts.os_version = GetOsVersionText("");
  options.facts.is_64bit = DetectMachineArch().is_64bit_system;
  options.facts.browser_version = GetBrowserVersion();
  // The local offset from UTC in seconds; TimezoneText later rounds it to whole hours.
  options.facts.utc_offset_seconds = LocalTimeNow().tm_gmtoff;
  options.facts.system_lcid = SystemDefaultLcid();
  return options;
}
