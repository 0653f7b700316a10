/*
 * Table tests for turning download and install outcomes into state code strings, formatting a
 * timezone offset, and reading leading decimal digits with clamping.
 */
#include "telemetry/track_state_codes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One row of the download table; resumedown is text, and any non-empty value counts as resumed in
// these rows.
struct DownloadCase {
  int status;
  int code;
  int closetype;
  bool crashed;
  const char* resumedown;
  const char* expected;
};

TEST(TrackStateCodes, DownloadStateFollowsStatusCloseTypeCrashAndResume) {
  // Status 2 appends a non-zero code to "10" (7 gives 1007, 123 gives 10123) and gives 1000 for
  // code 0; status 1 depends on crashed; closetype 13 gives 1013 even when resumed.
  const DownloadCase cases[] = {
      {0, 0, 0, false, "", "1017"},
      {0, 0, 13, false, "", "1013"},
      {1, 0, 0, false, "", "1015"},
      {1, 0, 0, true, "", "1016"},
      {2, 7, 0, false, "", "1007"},
      {2, 123, 0, false, "", "10123"},
      {2, 0, 0, false, "", "1000"},
      {3, 9, 0, false, "", "1000"},
      {4, 0, 0, false, "", "1099"},
      {-1, 0, 0, false, "", "1099"},
      // A resumed download, or one closed with closetype 3, counts as done.
      {1, 0, 0, true, "2", "1000"},
      {4, 0, 0, false, "2", "1000"},
      {2, 7, 3, false, "", "1000"},
      {0, 0, 13, false, "1", "1013"},
  };
  for (const DownloadCase& c : cases) {
    DownloadStateInput input;
    input.status = c.status;
    input.code = c.code;
    input.closetype = c.closetype;
    input.crashed = c.crashed;
    input.resumedown = c.resumedown;
    EXPECT_EQ(DownloadStateCode(input), c.expected)
        << "status " << c.status << " code " << c.code << " closetype " << c.closetype
        << " crashed " << c.crashed << " resumedown '" << c.resumedown << "'";
  }
}

TEST(TrackStateCodes, InstallStateFollowsStatusAndCode) {
  // Status 3 gives 2000 whatever the code. Status 2 maps code 5 to 2002, code 1 to 2001 and any
  // other code to 2003. Status 1 gives 2004, and any other status gives 2005.
  struct {
    int status, code;
    const char* expected;
  } cases[] = {
      {3, 0, "2000"}, {3, 5, "2000"}, {2, 5, "2002"}, {2, 1, "2001"}, {2, 0, "2003"},
      {2, 7, "2003"}, {1, 5, "2004"}, {0, 0, "2005"}, {9, 1, "2005"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(InstallStateCode(c.status, c.code), c.expected) << c.status << "/" << c.code;
}

// Half hours round away from zero (5.5 h to 6, -3.5 h to -4), while 1799 seconds stays below the
// half hour. Negative results print as unsigned 32-bit values: -5 becomes 2^32 - 5 = 4294967291.
TEST(TrackStateCodes, TimezoneIsWholeHoursRoundedAwayFromZeroAsUnsigned32Bit) {
  EXPECT_EQ(TimezoneText(8 * 3600), "8");
  EXPECT_EQ(TimezoneText(-5 * 3600), "4294967291");
  EXPECT_EQ(TimezoneText(0), "0");
  EXPECT_EQ(TimezoneText(5 * 3600 + 1800), "6");              // India
  EXPECT_EQ(TimezoneText(-(3 * 3600 + 1800)), "4294967292");  // Newfoundland
  EXPECT_EQ(TimezoneText(5 * 3600 + 2700), "6");              // Nepal
  EXPECT_EQ(TimezoneText(9 * 3600 + 1799), "9");
}

// Leading space and a sign are accepted, reading stops at the first non-digit, no digits gives 0,
// and values above int range clamp to 2147483647.
TEST(TrackStateCodes, DecimalValueReadsLeadingDigitsAndDefaultsToZero) {
  EXPECT_EQ(DecimalValue(""), 0);
  EXPECT_EQ(DecimalValue("abc"), 0);
  EXPECT_EQ(DecimalValue("12x"), 12);
  EXPECT_EQ(DecimalValue(" -3"), -3);
  EXPECT_EQ(DecimalValue("99999999999999"), 2147483647);
  // An integer property is stored as its unsigned 32-bit text.
  EXPECT_EQ(DecimalValue("4294967295"), 2147483647);
}

}  // namespace
