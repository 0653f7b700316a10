// The start page's agreement line and its language list.
#include <gtest/gtest.h>

#include "config/language_table.h"
#include "skin_setup.h"
#include "ui/agreement_layout.h"
#include "ui/language_list.h"

// The width is 600 in every case. Text that fits takes one row; otherwise it breaks after the
// agree text, or after the privacy link when that link still fits on the first row.
TEST(AgreementLayout, OneLineWhenItFitsElseTwoCentredLines) {
  struct Case {
    const char* name;
    AgreementWidths widths;
    int lines;
    bool privacy_first;  // the privacy link stays on the first line
  } cases[] = {
      {"short", {200, 80, 20, 60, 0, 16}, 1, false},
      {"with a tail", {200, 80, 20, 60, 50, 16}, 1, false},
      {"long", {300, 150, 20, 100, 0, 16}, 2, false},
      {"very long second line", {200, 300, 30, 200, 0, 16}, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AgreementPlaces p = LayOutAgreement(c.widths, 600);
    EXPECT_EQ(p.lines, c.lines);
    // The box sits 21 pixels left of the first text, on its line.
    EXPECT_EQ(p.agree.left - p.check.left, 21);
    EXPECT_EQ(p.check.right - p.check.left, 16);
    EXPECT_EQ(p.agree.right - p.agree.left, c.widths.agree + 2);
    if (c.lines == 1) {
      // On one row the text sits at 330 and the 16-pixel box one pixel lower. The privacy link
      // follows the agree text with a 5-pixel gap, just as the eula link follows the and text.
      EXPECT_EQ(p.check.top, 331);
      EXPECT_EQ(p.privacy.top, 330);
      EXPECT_EQ(p.privacy.left, p.agree.right + 5);
      EXPECT_EQ(p.eula.left, p.and_text.right + 5);
      int right = c.widths.tail > 0 ? p.tail.right : p.eula.right;
      // Centred: the margins differ by the rounding and the gaps' slack.
      EXPECT_LE(std::abs(p.check.left - (600 - right)), 10);
    } else {
      // The two rows sit 20 pixels apart, at 320 and 340. The second row starts with the privacy
      // link, or with the and text when privacy stays on the first row, and it must be centred
      // within 2 pixels against the eula's right end.
      EXPECT_EQ(p.check.top, 321);
      EXPECT_EQ(p.agree.top, 320);
      EXPECT_EQ(p.privacy.top, c.privacy_first ? 320 : 340);
      EXPECT_EQ(p.and_text.top, 340);
      const RECT& first = c.privacy_first ? p.and_text : p.privacy;
      EXPECT_LE(std::abs(first.left - (600 - p.eula.right)), 2);
    }
    // However the text breaks, nothing may leave the 600-pixel width.
    EXPECT_GE(p.check.left, 0);
    EXPECT_LE(std::max(p.eula.right, p.privacy.right), 600);
  }
}

TEST(LanguageList, OfferedNamesFilterTheTableAndMoveTheCurrentLanguage) {
  struct Case {
    const char* offered;
    const char* current;
    std::vector<std::string> names;
    const char* now_current;
  } cases[] = {
      {"", "English", {}, "English"},  // empty: the whole table
      {"English,Deutsch", "English", {"English", "Deutsch"}, "English"},
      {"Deutsch,English", "Français", {"English", "Deutsch"}, "Deutsch"},
      {"Klingon", "English", {}, "English"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offered);
    LanguageTable language(0x0409, 0x0409);
    ASSERT_TRUE(language.LoadLangText(ReadTestFile(QEL_LANG_XML), "Halvern"));
    language.set_current_language(c.current);
    // An empty offer list keeps the whole table. Otherwise names come in table order, so
    // Deutsch,English still gives English then Deutsch, and a current language that is not offered
    // moves to the first offered name, Deutsch. An offer that matches nothing gives an empty list
    // and leaves the current language unchanged.
    std::vector<std::string> names = FilterLanguages(language, c.offered);
    if (std::string(c.offered).empty())
      EXPECT_EQ(names.size(), language.languages().size());
    else
      EXPECT_EQ(names, c.names);
    EXPECT_EQ(language.current_language(), c.now_current);
  }
}
