#include "ui/lang_format.h"

#include <gtest/gtest.h>

TEST(LangFormatTest, FillsTheTextsPlaceholders) {
  EXPECT_EQ(FormatLangText("%s is still installing,%d%s finished.", {"Vantorix", 43, "%"}),
            "Vantorix is still installing,43% finished.");
  EXPECT_EQ(FormatLangText("Installing (Time remaining:  %02d:%02d:%02d)", {0, 1, 40}),
            "Installing (Time remaining:  00:01:40)");
  EXPECT_EQ(FormatLangText("%ls and %hd, 100%%", {"wide", 7}), "wide and 7, 100%");
}

// A translated or retargeted text may carry placeholders that do not match
// the arguments; none of them may read past the arguments or write memory.
TEST(LangFormatTest, MismatchedPlaceholdersStaySafe) {
  struct Case {
    const char* pattern;
    const char* expected;
  } cases[] = {
      {"%s %s %s", "Vantorix 5 "},  // one placeholder too many: empty
      {"%d%%", "Vantorix%"},        // a text for a number: the text
      {"%n%x%p", "%n%x%p"},         // not a placeholder the texts use: kept
      {"end %", "end %"},           // a lone percent at the end
      {"%.1s", "V"},                // precision on a text
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatLangText(c.pattern, {"Vantorix", 5}), c.expected) << c.pattern;
  EXPECT_EQ(FormatLangText("%5d|%-5s|", {42, "ab"}), "   42|ab   |");
  EXPECT_EQ(FormatLangText("%120d", {1}).size(), 99u);
}
