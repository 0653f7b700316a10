/*
 * Derives the machine properties of every analytics event from facts that are either given or read
 * from this machine by CurrentPresetFacts.
 */
#include "telemetry/analytics_presets.h"

#include <cstdlib>

#include "platform/clock.h"
#include "platform/locale_id.h"

namespace {

// "6.1" of "6.1.0-18-amd64"; empty when it does not start with two numbers.
std::string MajorMinor(const std::string& release) {
  size_t major_end = release.find_first_not_of("0123456789");
  // "-rc1", "6-generic" and a release with no dot return empty. "6.1" with no patch level makes
  // minor_end npos, and substr keeps the whole text.
  if (major_end == 0 || major_end == std::string::npos || release[major_end] != '.')
    return std::string();
  size_t minor_end = release.find_first_not_of("0123456789", major_end + 1);
  if (minor_end == major_end + 1)
    return std::string();
  return release.substr(0, minor_end);
}

// "de" of "de_DE.UTF-8"; "en" for the C locale.
std::string LanguagePart(const std::string& locale) {
  // The language stops at the first '-', '_', '.' or '@'. "C.UTF-8" gives "C", which then becomes
  // "en".
  std::string language = locale.substr(0, locale.find_first_of("-_.@"));
  if (language.empty() || language == "C" || language == "POSIX")
    return "en";
  return language;
}

}  // namespace

PresetFacts CurrentPresetFacts() {
  PresetFacts facts;
  facts.arch = DetectMachineArch();
  facts.kernel_release = KernelRelease();
  facts.locale_name = UserLocaleName();
  facts.utc_offset_seconds = UtcOffsetSeconds();
  return facts;
}

PropertySet PresetProperties(const PresetFacts& facts) {
  PropertySet set;
  set.SetText("ostype", "linux");
  // Only a 64-bit system that is not arm64 reports 64, so arm64 reports 32.
  set.SetNumber("osbit", facts.arch.is_64bit_system && !facts.arch.is_arm64 ? 64 : 32);
  set.SetText("os_version", MajorMinor(facts.kernel_release));
  set.SetText("oslang", LanguagePart(facts.locale_name));
  // Integer division truncates toward zero: +19800 seconds gives 5 and -12600 gives -3.
  set.SetNumber("oszone", facts.utc_offset_seconds / 3600);
  return set;
}
