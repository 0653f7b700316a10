/*
 * Checks ParseContentRange against Content-Range header values. A good value yields the first byte
 * and the total, with "*" giving a total of -1. A bad value returns false and leaves the
 * first-byte output as it was.
 */
#include "engine/content_range.h"

#include <gtest/gtest.h>

namespace ns_Drav {
namespace {

TEST(ParseContentRange, ReadsTheFirstByteAndTheTotal) {
  // Each case pairs a header value with the first byte and total it must yield. The cases cover
  // surrounding whitespace, a capitalised unit, values past 32 bits and a total of INT64_MAX.
  struct Case {
    const char* value;
    int64_t first;
    int64_t total;
  } cases[] = {
      {"bytes 0-99/100", 0, 100},
      {"  bytes 5-9/*\t", 5, -1},
      {"Bytes 1-1/2", 1, 2},
      {"bytes 4294967296-4294967299/8589934592", 4294967296LL, 8589934592LL},
      {"bytes 0-0/9223372036854775807", 0, INT64_MAX},
  };
  for (const Case& c : cases) {
    // Both outputs start at -2, a value no case expects, so a match proves the parser wrote each
    // of them.
    int64_t first = -2, total = -2;
    ASSERT_TRUE(ParseContentRange(c.value, &first, &total)) << c.value;
    EXPECT_EQ(first, c.first) << c.value;
    EXPECT_EQ(total, c.total) << c.value;
  }
}

TEST(ParseContentRange, RefusesAnythingElse) {
  // The refused values include a missing space or unit, a missing or signed number, a reversed
  // range, an end at or past the total, trailing text and a number too large for 64 bits.
  for (const char* value : {"",
                            "bytes",
                            "bytes ",
                            "bytes0-5/10",
                            "bytes=0-5/10",
                            "items 0-5/10",
                            "bytes 0-5",
                            "bytes 0-5/",
                            "bytes 9-5/100",
                            "bytes -1-5/10",
                            "bytes 0--5/10",
                            "bytes 0-5/-7",
                            "bytes 0-5/12x",
                            "bytes 0-5/10 x",
                            "bytes 0-99/99",
                            "bytes 0-99/50",
                            "bytes */100",
                            "bytes 0-5/**",
                            "bytes 0-99999999999999999999/*",
                            "bytes +1-5/10"}) {
    int64_t first = -2, total = -2;
    EXPECT_FALSE(ParseContentRange(value, &first, &total)) << value;
    // On refusal the first-byte output must still hold its starting -2.
    EXPECT_EQ(first, -2) << value;
  }
}

}  // namespace
}  // namespace ns_Drav
