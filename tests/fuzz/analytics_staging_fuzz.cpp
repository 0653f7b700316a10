// The analytics staging file's text, as a previous run (or anyone who could
// write the file) left it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "telemetry/record_queue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t keep = size % 7;  // room beside a part-full queue
  for (size_t limit : {keep, size_t{100}}) {
    for (const std::string& record : ParseStagingText(text, limit)) {
      if (record.size() < 2 || record.front() != '{' || record.back() != '}' ||
          record.find('\n') != std::string::npos)
        abort();
    }
    if (ParseStagingText(text, limit).size() > limit)
      abort();
  }
  return 0;
}
