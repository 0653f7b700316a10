/*
 * Reads kernel text files whole, turning any read failure into empty text, and parses the unsigned
 * decimal number that leads a text after spaces or tabs.
 */
#include "platform/proc_text.h"

#include "foundation/file_util.h"

std::string ReadProcText(const char* path, size_t limit) {
  std::string text;
  if (ReadWholeFile(path, &text, limit) != 0)
    text.clear();
  return text;
}

std::optional<uint64_t> ParseLeadingNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
    ++i;
  if (i == text.size() || text[i] < '0' || text[i] > '9')
    return std::nullopt;
  uint64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    uint64_t digit = static_cast<uint64_t>(text[i] - '0');
    // Rejects the number instead of wrapping: 1844674407370955161 followed by 6 would pass
    // UINT64_MAX, while followed by 5 it gives UINT64_MAX exactly.
    if (value > (UINT64_MAX - digit) / 10)
      return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}
