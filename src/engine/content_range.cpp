/*
 * Parses an HTTP Content-Range value. It trims blanks and matches the unit case-insensitively. It
 * then takes numbers and separators off the front of a string_view one by one, and any leftover
 * text or broken rule makes it fail.
 */
#include "engine/content_range.h"

#include <strings.h>

#include <limits>

namespace ns_Drav {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Digits at the front of `text` as a number, taken off `text`; false for no
// digits or a number past int64_t.
bool TakeNumber(std::string_view* text, int64_t* number) {
  int64_t value = 0;
  size_t used = 0;
  for (; used < text->size() && (*text)[used] >= '0' && (*text)[used] <= '9'; ++used) {
    int digit = (*text)[used] - '0';
    // Checked before multiplying: value * 10 + digit passes INT64_MAX exactly when value exceeds
    // (max - digit) / 10.
    if (value > (std::numeric_limits<int64_t>::max() - digit) / 10)
      return false;
    value = value * 10 + digit;
  }
  if (used == 0)
    return false;
  text->remove_prefix(used);
  *number = value;
  return true;
}

bool TakeChar(std::string_view* text, char c) {
  if (text->empty() || text->front() != c)
    return false;
  text->remove_prefix(1);
  return true;
}

}  // namespace

bool ParseContentRange(std::string_view value, int64_t* first, int64_t* total) {
  while (!value.empty() && IsBlank(value.front()))
    value.remove_prefix(1);
  while (!value.empty() && IsBlank(value.back()))
    value.remove_suffix(1);
  constexpr std::string_view kUnit = "bytes";
  // Requiring more than the unit's length also keeps the front() below from reading an empty view.
  if (value.size() <= kUnit.size() || strncasecmp(value.data(), kUnit.data(), kUnit.size()) != 0)
    return false;
  value.remove_prefix(kUnit.size());
  if (!IsBlank(value.front()))
    return false;
  while (!value.empty() && IsBlank(value.front()))
    value.remove_prefix(1);
  int64_t a = 0, b = 0, length = -1;
  if (!TakeNumber(&value, &a) || !TakeChar(&value, '-') || !TakeNumber(&value, &b) ||
      !TakeChar(&value, '/') || b < a) {
    return false;
  }
  // A '*' leaves length at -1. Otherwise LAST must be below TOTAL, so "bytes 0-99/100" passes and
  // "bytes 0-100/100" fails.
  if (!TakeChar(&value, '*') && (!TakeNumber(&value, &length) || b >= length))
    return false;
  if (!value.empty())
    return false;
  *first = a;
  *total = length;
  return true;
}

}  // namespace ns_Drav
