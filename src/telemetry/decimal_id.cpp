/*
 * Any non-digit character gives 0; the 18-digit cap keeps the value below 10^18, so it cannot
 * overflow long long.
 */
#include "telemetry/decimal_id.h"

long long DecimalOrZero(const std::string& text) {
  if (text.empty() || text.size() > 18)
    return 0;
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}
