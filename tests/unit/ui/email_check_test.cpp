/*
 * Checks CheckEmailAddress in order: emptiness first, then the byte limit, then the form, which is
 * compared against a reference pattern. EmailErrorItem turns each result into a language item
 * name.
 */
#include "ui/email_check.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "ui/redeem_box_wnd.h"

TEST(EmailCheckTest, AddressesAreCheckedForEmptinessLengthAndForm) {
  const std::regex form("^[a-zA-Z0-9_-]+@[a-zA-Z0-9_-]+(\\.[a-zA-Z0-9_-]+)+$");
  // 38 letters plus the 12 bytes of @example.com give exactly the 50-byte limit.
  std::string fifty = std::string(38, 'a') + "@example.com";  // 50 bytes
  struct Case {
    std::string address;
    EmailCheck expected;
  } cases[] = {
      {"", EmailCheck::kEmpty},
      {"a@b.c", EmailCheck::kValid},
      {"first_last-1@mail.example.co", EmailCheck::kValid},
      {fifty, EmailCheck::kValid},
      {"a" + fifty, EmailCheck::kTooLong},
      {std::string(51, '@'), EmailCheck::kTooLong},
      {"user@localhost", EmailCheck::kMalformed},  // the domain needs a dot
      {"user@example.", EmailCheck::kMalformed},
      {"user@.example.com", EmailCheck::kMalformed},
      {"user@example..com", EmailCheck::kMalformed},
      {"@example.com", EmailCheck::kMalformed},
      {"user.name@example.com", EmailCheck::kMalformed},  // no dot before the at sign
      {"user@@example.com", EmailCheck::kMalformed},
      {"us er@example.com", EmailCheck::kMalformed},
      {"user@exa+mple.com", EmailCheck::kMalformed},
      {"user@example.com ", EmailCheck::kMalformed},
      {"usér@example.com", EmailCheck::kMalformed},
      {"user@example.com\n", EmailCheck::kMalformed},
  };
  // 51 at signs are reported as too long, not malformed, so length is checked before form. The
  // pattern is compared only for non-empty input within the limit, where the result depends on
  // form alone.
  for (const Case& c : cases) {
    EXPECT_EQ(CheckEmailAddress(c.address), c.expected) << "[" << c.address << "]";
    if (!c.address.empty() && c.address.size() <= kMaxEmailBytes) {
      EXPECT_EQ(std::regex_match(c.address, form), c.expected == EmailCheck::kValid)
          << "[" << c.address << "]";
    }
  }
  EXPECT_EQ(fifty.size(), 50u);
  // Each failure has its own item name, and kValid maps to an empty one.
  EXPECT_EQ(EmailErrorItem(EmailCheck::kEmpty), "please_input_email");
  EXPECT_EQ(EmailErrorItem(EmailCheck::kTooLong), "email_long_than_50");
  EXPECT_EQ(EmailErrorItem(EmailCheck::kMalformed), "please_input_correct_email");
  EXPECT_EQ(EmailErrorItem(EmailCheck::kValid), "");
}
