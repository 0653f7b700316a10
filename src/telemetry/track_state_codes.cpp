/*
 * Turns the outcome numbers of the track record into its text codes: a download code led by "10",
 * an install code led by "20", the time zone in whole hours, and the clamped reading of decimal
 * properties.
 */
#include "telemetry/track_state_codes.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

std::string DownloadStateCode(const DownloadStateInput& input) {
  std::string tail;
  switch (input.status) {
    case 0:
      tail = input.closetype == 13 ? "13" : "17";
      break;
    case 1:
      tail = input.crashed ? "16" : "15";
      break;
    case 2: {
      char digits[16];
      // Codes 0 to 99 give two digits (7 gives "1007"); larger or negative ones give more
      // characters, e.g. 123 gives "10123".
      snprintf(digits, sizeof(digits), "%02d", input.code);
      tail = digits;
      break;
    }
    case 3:
      tail = "00";
      break;
    default:
      break;
  }
  if (tail.empty())
    tail = "99";
  // These override any status, a failure included.
  if (input.resumedown == "2" || input.closetype == 3)
    tail = "00";
  return "10" + tail;
}

std::string InstallStateCode(int status, int code) {
  // Any status other than 1, 2 or 3 gives "2005".
  const char* tail = "05";
  if (status == 3)
    tail = "00";
  else if (status == 2)
    tail = code == 5 ? "02" : code == 1 ? "01" : "03";
  else if (status == 1)
    tail = "04";
  return std::string("20") + tail;
}

std::string TimezoneText(int64_t utc_offset_seconds) {
  // E.g. +19800 seconds is 5.5 hours, rounded to 6.
  long hours = std::lround(static_cast<double>(utc_offset_seconds) / 3600.0);
  return std::to_string(static_cast<uint32_t>(hours));
}

int DecimalValue(const std::string& text) {
  // A value past long's range comes back from strtol at its limit and is then clamped to int.
  long value = strtol(text.c_str(), nullptr, 10);
  if (value > INT_MAX)
    return INT_MAX;
  if (value < INT_MIN)
    return INT_MIN;
  return static_cast<int>(value);
}
