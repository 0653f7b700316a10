/*
 * Checks how PropertySet writes its JSON: keys in byte order, each value type, the few escaped
 * characters, date times in local time with milliseconds, and Merge replacing keys it already has.
 */
#include "telemetry/property_set.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cstdio>

// Keys sort by byte value, so "Z_bool" (0x5A) comes before the lowercase keys and the key starting
// with 0xC3 comes last.
TEST(PropertySetTest, PrintsEveryTypeInByteOrderOfKeys) {
  PropertySet nested;
  nested.SetNumber("n", -5);
  PropertySet set;
  set.SetText("b_text", "x");
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so the exact digits show that
  // numbers are written as integers.
  set.SetNumber("a_number", 9007199254740993);
  set.SetBool("Z_bool", true);
  set.SetBool("c_false", false);
  set.SetTextList("d_list", {"one", "t\"wo"});
  set.SetTextList("e_empty", {});
  set.SetObject("f_nested", nested);
  set.SetText("\xC3\xA9", "high byte key sorts last");
  EXPECT_EQ(set.ToJson(),
            "{\"Z_bool\":true,\"a_number\":9007199254740993,\"b_text\":\"x\",\"c_false\":false,"
            "\"d_list\":[\"one\",\"t\\\"wo\"],\"e_empty\":[],\"f_nested\":{\"n\":-5},"
            "\"\xC3\xA9\":\"high byte key sorts last\"}");
}

// Only backspace, tab, newline, form feed, carriage return, quote and backslash are escaped. Other
// control bytes, DEL, '/', '<' and a lone 0xE9 byte are copied as they are.
TEST(PropertySetTest, EscapesOnlyTheSevenCharacters) {
  std::string raw = std::string("\b\t\n\f\r\"\\") + "\x01\x7f/\xE9" + "<";
  EXPECT_EQ(JsonQuoted(raw), std::string("\"\\b\\t\\n\\f\\r\\\"\\\\") + "\x01\x7f/\xE9" + "<\"");
}

// The expected text is built with localtime_r, so the test holds in any time zone. 7 ms is padded
// to ".007".
TEST(PropertySetTest, DateTimeIsLocalTimeWithMilliseconds) {
  AnalyticsTime when{1700000000, 7};
  time_t seconds = 1700000000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char expected[64];
  snprintf(expected, sizeof expected, "\"%04d-%02d-%02d %02d:%02d:%02d.007\"", local.tm_year + 1900,
           local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  PropertySet set;
  set.SetDateTime("t", when);
  EXPECT_EQ(set.ToJson(), std::string("{\"t\":") + expected + "}");
}

// A key in the update replaces the same key in the base, even when its value type changes from
// text to number.
TEST(PropertySetTest, MergeReplacesSameKeys) {
  PropertySet base, update;
  base.SetText("a", "1");
  base.SetText("b", "2");
  update.SetNumber("b", 3);
  base.Merge(update);
  EXPECT_EQ(base.ToJson(), "{\"a\":\"1\",\"b\":3}");
}
