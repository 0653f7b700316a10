#include "platform/memory.h"

#include "platform/proc_text.h"

namespace {

// The value of the line "`key` N kB" of a /proc text, in bytes; -1 when the
// line is missing or malformed.
int64_t ParseKibLine(std::string_view text, std::string_view key) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    std::string_view line =
        text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    at = end == std::string_view::npos ? text.size() : end + 1;
    if (line.substr(0, key.size()) != key)
      continue;
    std::string_view rest = line.substr(key.size());
    auto kib = ParseLeadingNumber(rest);
    // The kernel writes "kB"; anything else is not a text we understand.
    if (!kib || rest.find(" kB") == std::string_view::npos || *kib > (INT64_MAX >> 10))
      return -1;
    return static_cast<int64_t>(*kib << 10);
  }
  return -1;
}

}  // namespace

int64_t ParseMemAvailable(std::string_view meminfo) {
  return ParseKibLine(meminfo, "MemAvailable:");
}

int64_t GetAvailablePhysicalMemory() {
  return ParseMemAvailable(ReadProcText("/proc/meminfo"));
}

int64_t ParsePeakProcessMemory(std::string_view status) {
  return ParseKibLine(status, "VmHWM:");
}

int64_t GetPeakProcessMemory() {
  return ParsePeakProcessMemory(ReadProcText("/proc/self/status"));
}
