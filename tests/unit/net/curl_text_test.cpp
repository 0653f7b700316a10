/*
 * Tests EscapeUrlValue and CurlErrorText.
 */
#include "net/curl_text.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

namespace {

// Letters, digits and - . _ ~ stay as they are. Every other byte, including a zero byte and each
// byte of UTF-8, becomes % and two upper-case hex digits.
TEST(CurlText, PlainValuesStayAndOthersAreEscaped) {
  struct Case {
    const char* value;
    const char* escaped;
  } cases[] = {
      {"5793", "5793"},
      {"4.5.14", "4.5.14"},
      {"scene_A-1~x", "scene_A-1~x"},
      {"", ""},
      {"{6F1C2D3E-0000-4000-8000-00000000000AG}", "%7B6F1C2D3E-0000-4000-8000-00000000000AG%7D"},
      {"a b&c=d?e#f/g+h%", "a%20b%26c%3Dd%3Fe%23f%2Fg%2Bh%25"},
      {"\xC3\xA9t\xC3\xA9", "%C3%A9t%C3%A9"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EscapeUrlValue(c.value), c.escaped) << c.value;
  EXPECT_EQ(EscapeUrlValue(std::string("a\0b", 3)), "a%00b");
}

TEST(CurlText, ResultTexts) {
  // Code 0 gives no text and 92 matches curl_easy_strerror, while 93, 1000 and -1 all give Unknown
  // error.
  EXPECT_EQ(CurlErrorText(0), "");
  EXPECT_EQ(CurlErrorText(7), "Couldn't connect to server");
  EXPECT_EQ(CurlErrorText(28), "Timeout was reached");
  EXPECT_EQ(CurlErrorText(92), curl_easy_strerror(static_cast<CURLcode>(92)));
  EXPECT_EQ(CurlErrorText(93), "Unknown error");
  EXPECT_EQ(CurlErrorText(1000), "Unknown error");
  EXPECT_EQ(CurlErrorText(-1), "Unknown error");
}

}  // namespace
