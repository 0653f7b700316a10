/*
 * Formats an address as upper-case hex, for example 0x1A2B as "0x00001A2B".
 */
#include "telemetry/crash_record.h"

#include <cinttypes>
#include <cstdio>

std::string CrashAddressText(uint64_t address) {
  char text[32];
  snprintf(text, sizeof(text), "0x%08" PRIX64, address);
  return text;
}
