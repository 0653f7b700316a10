/*
 * Checks PresetProperties: machine architecture, kernel release, locale name and UTC offset are
 * turned into the preset property JSON, one table row per set of facts.
 */
#include "telemetry/analytics_presets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(AnalyticsPresetsTest, Table) {
  struct Case {
    std::string machine, release, locale;
    long offset;
    std::string expected;
  };
  // The release keeps only major.minor, and text it cannot parse gives "". The language is the
  // part before '_', '-' or '@'; "C" and an empty locale give "en". The zone is the offset in
  // whole hours cut toward zero, so -12600 s gives -3 and 19800 s gives 5.
  const std::vector<Case> cases = {
      {"x86_64", "6.1.0-18-amd64", "de_DE.UTF-8", 3600,
       R"({"os_version":"6.1","osbit":64,"oslang":"de","ostype":"linux","oszone":1})"},
      {"aarch64", "5.15.0", "pt-BR", -3 * 3600 - 1800,
       R"({"os_version":"5.15","osbit":32,"oslang":"pt","ostype":"linux","oszone":-3})"},
      {"i686", "4.19", "C", 19800,
       R"({"os_version":"4.19","osbit":32,"oslang":"en","ostype":"linux","oszone":5})"},
      {"x86_64", "", "", 0,
       R"({"os_version":"","osbit":64,"oslang":"en","ostype":"linux","oszone":0})"},
      {"x86_64", "garbage", "fr@euro", 0,
       R"({"os_version":"","osbit":64,"oslang":"fr","ostype":"linux","oszone":0})"},
  };
  // MachineArchFromName turns the machine name into the arch fact before the JSON is built.
  for (const Case& c : cases) {
    PresetFacts facts;
    facts.arch = MachineArchFromName(c.machine);
    facts.kernel_release = c.release;
    facts.locale_name = c.locale;
    facts.utc_offset_seconds = c.offset;
    EXPECT_EQ(PresetProperties(facts).ToJson(), c.expected) << c.machine << " " << c.release;
  }
}
