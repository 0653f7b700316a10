// Feeds arbitrary bytes to the reader of the resume record: the first four
// bytes pick the package size, the rest is what follows the package.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "engine/resume_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4)
    return 0;
  int64_t total = 0;
  for (int i = 0; i < 4; ++i)
    total = (total << 8) | data[i];
  std::string_view tail(reinterpret_cast<const char*>(data) + 4, size - 4);
  std::map<int64_t, int64_t> entries;
  if (!ns_Drav::ParseResumeRecord(tail, total, &entries))
    return 0;
  // A record that is taken names disjoint ranges inside the package, no
  // more bytes than it has, and reads back the same once written again.
  int64_t last = -1;
  int64_t missing = 0;
  std::vector<ns_Drav::ByteRange> ranges;
  for (const auto& [start, end] : entries) {
    if (start <= last || end < start || end >= total)
      __builtin_trap();
    last = end;
    missing += end - start + 1;
    ranges.push_back({start, end});
  }
  if (missing > total || entries.size() * 16 + 8 > tail.size())
    __builtin_trap();
  std::string again = ns_Drav::EncodeResumeRecord(ranges);
  std::map<int64_t, int64_t> reread;
  if (!ns_Drav::ParseResumeRecord(again, total, &reread) || reread != entries)
    __builtin_trap();
  return 0;
}
