// Feeds arbitrary bytes to the reader of a partial answer's Content-Range.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/content_range.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view value(reinterpret_cast<const char*>(data), size);
  int64_t first = -2, total = -2;
  if (!ns_Drav::ParseContentRange(value, &first, &total))
    return 0;
  // A range that is taken starts inside a package of known or unknown size.
  if (first < 0 || total < -1 || (total >= 0 && first >= total))
    __builtin_trap();
  // And what it reads back from its own text is the same.
  std::string text = "bytes " + std::to_string(first) + "-" + std::to_string(first) + "/" +
                     (total < 0 ? std::string("*") : std::to_string(total));
  int64_t first2 = -2, total2 = -2;
  if (!ns_Drav::ParseContentRange(text, &first2, &total2) || first2 != first || total2 != total)
    __builtin_trap();
  return 0;
}
