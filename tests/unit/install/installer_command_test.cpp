/*
 * Checks how InstallerCommand builds one installer command two ways: as a single text line and as
 * an argument vector. It also checks which values its adders refuse. The remaining tests run
 * SplitWindowsCommandLine and the IsSafeName and IsSafeRelativePath checks on tables. In the text,
 * quotes and split parts stay exactly as given, while argv holds the unquoted pieces, so each test
 * compares both after the same calls.
 */
#include "install/installer_command.h"

#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::string>;

// Each adder shows its own form. AddValue joins prefix and value as they are. AddQuoted wraps the
// value in quotes in the text only. AddSplit keeps its text whole but gives three argv entries,
// with the quoted pair becoming one entry. AddWhole keeps blanks inside a single entry.
TEST(InstallerCommand, TextAndVectorOfAProductCommand) {
  InstallerCommand command;
  command.Add("/VERYSILENT");
  EXPECT_TRUE(command.AddValue("/LANG=", "en"));
  EXPECT_TRUE(command.AddQuoted("/LOG=", "/tmp/QEL-5793.log"));
  EXPECT_TRUE(command.AddQuoted("/DIR=", "/opt/Halvern/Vantorix Pro/"));
  // An empty quoted value still leaves a pair of quotes in the text, but its argv entry is just
  // the bare prefix.
  EXPECT_TRUE(command.AddQuoted("/installpath:", ""));
  command.AddSplit("/TOKEN_PRODUCTINSTALL_ARG=a b \"c d\"");
  EXPECT_TRUE(command.AddWhole("vx:clip with blanks"));
  EXPECT_EQ(command.text(),
            "/VERYSILENT /LANG=en /LOG=\"/tmp/QEL-5793.log\" /DIR=\"/opt/Halvern/Vantorix Pro/\" "
            "/installpath:\"\" /TOKEN_PRODUCTINSTALL_ARG=a b \"c d\" vx:clip with blanks");
  EXPECT_EQ(
      command.argv(),
      (Args{"/VERYSILENT", "/LANG=en", "/LOG=/tmp/QEL-5793.log", "/DIR=/opt/Halvern/Vantorix Pro/",
            "/installpath:", "/TOKEN_PRODUCTINSTALL_ARG=a", "b", "c d", "vx:clip with blanks"}));
}

TEST(InstallerCommand, TrailingBlankIsInTheTextOnly) {
  InstallerCommand command;
  command.Add("/VERYSILENT");
  command.Add("/NOPAGE");
  // The trailing blank changes only the text; the vector gets no empty last entry.
  command.EndWithBlank();
  EXPECT_EQ(command.text(), "/VERYSILENT /NOPAGE ");
  EXPECT_EQ(command.argv(), (Args{"/VERYSILENT", "/NOPAGE"}));
}

// For every value, each adder works on its own command that already holds "/X". A refused value
// must therefore return false and leave exactly that one entry and that text.
TEST(InstallerCommand, RefusedValuesAddNothing) {
  const std::string tab = "a\tb";
  const std::string newline = "a\nb";
  const std::string del = "a\x7F";
  const std::string quote = "a\"b";
  // Blanks are refused only by AddValue. Quotes, tabs, newlines, DEL and an embedded zero byte are
  // refused by all three adders. A length limit between 1024 and 1025 characters applies only to
  // AddWhole.
  struct Case {
    std::string value;
    bool value_ok;   // AddValue
    bool quoted_ok;  // AddQuoted
    bool whole_ok;   // AddWhole
  } cases[] = {
      {"en", true, true, true},
      {"", true, true, true},
      {"zh-CN", true, true, true},
      {"\xE4\xB8\xAD\xE6\x96\x87", true, true, true},
      {"two words", false, true, true},
      {quote, false, false, false},
      {tab, false, false, false},
      {newline, false, false, false},
      {del, false, false, false},
      {std::string("a\0b", 3), false, false, false},
      {std::string(1024, 'x'), true, true, true},
      {std::string(1025, 'x'), true, true, false},
  };
  for (const Case& c : cases) {
    InstallerCommand value, quoted, whole;
    value.Add("/X");
    quoted.Add("/X");
    whole.Add("/X");
    EXPECT_EQ(value.AddValue("/LANG=", c.value), c.value_ok) << c.value;
    EXPECT_EQ(quoted.AddQuoted("/DIR=", c.value), c.quoted_ok) << c.value;
    EXPECT_EQ(whole.AddWhole(c.value), c.whole_ok) << c.value;
    for (const InstallerCommand* command : {&value, &quoted, &whole}) {
      // Success is judged by the vector growing from one entry to two.
      bool added = command->argv().size() == 2;
      // Picks the expected flag that belongs to whichever of the three commands is being checked.
      bool ok = command == &value ? c.value_ok : command == &quoted ? c.quoted_ok : c.whole_ok;
      EXPECT_EQ(added, ok) << c.value;
      if (!added) {
        EXPECT_EQ(command->text(), "/X") << c.value;
      }
    }
  }
}

// Blanks and tabs separate arguments outside quotes, and quotes group text even in the middle of a
// word. Backslashes count only when a quote follows them. As the cases show, one backslash gives a
// literal quote, two give one backslash and a grouping quote, and three give one backslash and a
// literal quote.
TEST(SplitWindowsCommandLine, FollowsTheRuntimeRules) {
  struct Case {
    std::string text;
    Args args;
  } cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"a b", {"a", "b"}},
      {"  a\t\tb  ", {"a", "b"}},
      {"\"a b\" c", {"a b", "c"}},
      {"a\"b c\"d", {"ab cd"}},
      {"\"\"", {""}},
      {"a \"\" b", {"a", "", "b"}},
      {"\"a\"\"b\"", {"a\"b"}},  // "" inside a group
      {"\"a\"\"\"", {"a\""}},    // "" then the group ends
      {"a\\b", {"a\\b"}},        // backslashes before no quote stay
      {"a\\\\b", {"a\\\\b"}},
      {"a\\\"b", {"a\"b"}},          // 1 backslash: literal quote
      {"a\\\\\"b c\"", {"a\\b c"}},  // 2: one backslash, quote groups
      {"a\\\\\\\"b", {"a\\\"b"}},    // 3: one backslash and a quote
      {"\"C:\\Program Files\\\\\" x", {"C:\\Program Files\\", "x"}},
      {"trail\\", {"trail\\"}},  // trailing backslash
      {"trail\\\\", {"trail\\\\"}},
      {"\"open group", {"open group"}},  // unclosed group runs to the end
      {"\"tab\tinside\"", {"tab\tinside"}},
      {"/A=1 /B=\"x y\" /C", {"/A=1", "/B=x y", "/C"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SplitWindowsCommandLine(c.text), c.args) << c.text;
}

// A name fails when it is empty, when it is "." or "..", or when it holds a slash, a backslash, a
// control character, DEL or a zero byte; "..." and UTF-8 text pass.
TEST(SafeNames, NamesAndRelativePaths) {
  struct Case {
    std::string name;
    bool ok;
  } names[] = {
      {"Vantorix", true},
      {"Vantorix Pro 2", true},
      {"\xE7\x89\x88\xE6\x9C\xAC", true},
      {"a.b", true},
      {"...", true},
      {"", false},
      {".", false},
      {"..", false},
      {"a/b", false},
      {"a\\b", false},
      {"/", false},
      {"a\tb", false},
      {"a\nb", false},
      {"a\x7F", false},
      {std::string("a\0b", 3), false},
  };
  for (const Case& c : names)
    EXPECT_EQ(IsSafeName(c.name), c.ok) << c.name;

  // A relative path must be non-empty and must not start with a slash. It must have no empty, "."
  // or ".." component, no backslash and no control character.
  Case paths[] = {
      {"bin/Vantorix", true}, {"Vantorix", true}, {"My App/bin/run me", true}, {"", false},
      {"/usr/bin/x", false},  {"../x", false},    {"a/../b", false},           {"a/./b", false},
      {"a//b", false},        {"a/", false},      {"a/b\\c", false},           {"a/\x01", false},
  };
  for (const Case& c : paths)
    EXPECT_EQ(IsSafeRelativePath(c.name), c.ok) << c.name;
}

}  // namespace
