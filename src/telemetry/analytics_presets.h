// The properties every analytics event carries about the machine: ostype,
// osbit, os_version, oslang and oszone.
#ifndef QEL_TELEMETRY_ANALYTICS_PRESETS_H_
#define QEL_TELEMETRY_ANALYTICS_PRESETS_H_

#include <string>

#include "platform/machine.h"
#include "telemetry/property_set.h"

struct PresetFacts {
  MachineArch arch;
  std::string kernel_release;   // "6.1.0-18-amd64"
  std::string locale_name;      // "de_DE.UTF-8"
  long utc_offset_seconds = 0;  // east positive
};

// This machine's.
PresetFacts CurrentPresetFacts();

PropertySet PresetProperties(const PresetFacts& facts);

#endif  // QEL_TELEMETRY_ANALYTICS_PRESETS_H_
