/*
 * Tests the command-line helpers: ParseCommandLine turns "key=value" strings into a map, and the
 * mode checks, the text handling and the host-window number parser are each driven by small tables
 * of inputs with their expected results.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandLine, KeysAndValuesCutAtTheFirstEquals) {
  // Each argument splits at its first '=' only, so "HostLang=a=b" keeps "a=b" as its value; a bare
  // word gets an empty value, a repeated key keeps its last value ("2"), and an empty key is
  // stored like any other.
  ArgumentMap args = ParseCommandLine(
      {"HostLang=a=b", "Flag", "HostVersion=1", "HostVersion=2", "=x", "HostHwnd="});
  EXPECT_EQ(args.at("HostLang"), "a=b");
  EXPECT_EQ(args.at("Flag"), "");
  EXPECT_EQ(args.at("HostVersion"), "2");
  EXPECT_EQ(args.at(""), "x");
  EXPECT_EQ(args.at("HostHwnd"), "");
  // ArgumentValue returns an empty string for an absent key, where at() would throw.
  EXPECT_EQ(ArgumentValue(args, "Missing"), "");
  EXPECT_TRUE(ParseCommandLine({}).empty());
}

TEST(CommandLine, ForkModeOnlyForTheValueOne) {
  struct Case {
    std::vector<std::string> args;
    bool fork;
  } cases[] = {
      {{}, false},
      {{"OnlyForkInstallDependent=1"}, true},
      {{"OnlyForkInstallDependent=true"}, false},
      {{"OnlyForkInstallDependent"}, false},
      {{"OnlyForkInstallDependent=1 "}, false},
      {{"onlyforkinstalldependent=1"}, false},
      {{"OnlyForkInstallDependent=0", "OnlyForkInstallDependent=1"}, true},
  };
  // Only the exact key with the exact value "1" turns fork mode on: other case, a trailing space
  // or "true" do not, and with a repeated key the last value decides.
  for (const Case& c : cases)
    EXPECT_EQ(IsForkMode(ParseCommandLine(c.args)), c.fork) << ::testing::PrintToString(c.args);
}

TEST(CommandLine, SilentModeAndHelp) {
  struct Case {
    std::vector<std::string> args;
    bool silent;
    bool help;
  } cases[] = {
      {{}, false, false},
      {{"Silent=1"}, true, false},
      {{"Silent=1", "Lang=de"}, true, false},
      {{"Silent=0"}, false, false},
      {{"Silent"}, false, false},
      {{"silent=1"}, false, false},
      {{"Silent=1", "Silent=0"}, false, false},
      {{"--help"}, false, true},
      {{"-h"}, false, true},
      {{"/?"}, false, true},
  };
  // Silent mode follows the same exact-value rule, so the later "Silent=0" cancels "Silent=1";
  // each of the three help spellings counts as a help request, checked on the same map.
  for (const Case& c : cases) {
    ArgumentMap map = ParseCommandLine(c.args);
    EXPECT_EQ(IsSilentMode(map), c.silent) << ::testing::PrintToString(c.args);
    EXPECT_EQ(IsHelpRequest(map), c.help) << ::testing::PrintToString(c.args);
  }
}

TEST(CommandLine, TextKeepsItsCharacters) {
  ArgumentMap args = ParseCommandLine({"HostLang=Français", "HostLang2=\xff\xfe"});
  EXPECT_EQ(args.at("HostLang"), "Français");
  // Bytes that are not UTF-8 are taken in the locale's character set.
  EXPECT_FALSE(args.at("HostLang2").empty());
  // Inequality with the raw bytes shows that a conversion took place; the test does not pin the
  // converted text itself.
  EXPECT_NE(args.at("HostLang2"), "\xff\xfe");
}

TEST(CommandLine, HostWindowIsADecimalNumber) {
  struct Case {
    const char* text;
    bool ok;
    uint64_t value;
  } cases[] = {
      {"0", true, 0},
      {"123456", true, 123456},
      {"18446744073709551615", true, UINT64_MAX},
      {"18446744073709551616", false, 0},
      {"99999999999999999999", false, 0},
      {"", false, 0},
      {"-5", false, 0},
      {"+5", false, 0},
      {"0x1f", false, 0},
      {" 5", false, 0},
      {"5 ", false, 0},
      {"12ab", false, 0},
  };
  for (const Case& c : cases) {
    // The value starts at 7 so that a failed parse is seen to leave the output untouched; only
    // plain decimal digits within the uint64_t range pass, so UINT64_MAX is taken and one more
    // overflows.
    uint64_t value = 7;
    EXPECT_EQ(ParseHostWindow(c.text, &value), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : 7) << c.text;
  }
}

}  // namespace
