// The outcome codes of the track record: "downstate", "installstate", and
// the time zone as the record writes it.
#ifndef QEL_TELEMETRY_TRACK_STATE_CODES_H_
#define QEL_TELEMETRY_TRACK_STATE_CODES_H_

#include <cstdint>
#include <string>

struct DownloadStateInput {
  int status = 0;  // 0 closed before the end, 1 failed, 2 error code, 3 done
  int code = 0;
  int closetype = 0;
  bool crashed = false;
  std::string resumedown;
};

// "10" and two characters.
std::string DownloadStateCode(const DownloadStateInput& input);
// "20" and two characters.
std::string InstallStateCode(int status, int code);

// The offset from UTC in whole hours, rounded half away from zero, as an
// unsigned 32-bit decimal (UTC-5 gives 2^32 - 5).
std::string TimezoneText(int64_t utc_offset_seconds);

// The decimal value at the start of `text` (after blanks and a sign); 0
// when there is none, clamped to the range of int.
int DecimalValue(const std::string& text);

#endif  // QEL_TELEMETRY_TRACK_STATE_CODES_H_
