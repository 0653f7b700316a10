// Where the process crashed, as the track record and the crash event carry
// it: the Windows-style exception code of the fault, its address, and the
// module and section it fell into.
#ifndef QEL_TELEMETRY_CRASH_RECORD_H_
#define QEL_TELEMETRY_CRASH_RECORD_H_

#include <cstdint>
#include <string>

struct CrashRecord {
  int crash = 0;  // 1 once a crash was handled
  uint32_t code = 0;
  uint64_t address = 0;
  uint32_t offset = 0;  // inside the section; 0 when unknown
  std::string module = "-";
  std::string section = "-";
};

// "0x%08X": eight digits at least, more for a high address.
std::string CrashAddressText(uint64_t address);

#endif  // QEL_TELEMETRY_CRASH_RECORD_H_
