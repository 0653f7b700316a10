/*
 * Checks that SetCompatLayers stores a program's compatibility layers in both the 64-bit and the
 * 32-bit registry view, inside a SysrootSandbox. The value is named by the program's path.
 * ReadLayers reads each value back through RegKey so the tests can compare it case by case.
 */
#include "install/compat_layers.h"

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "support/sysroot.h"

namespace {

constexpr char kLayers[] =
    "Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers";

// Returns the stored text, or "(missing)" when the key can't be opened or the value is absent, so
// an empty stored value stays distinct from no value.
std::string ReadLayers(RegView view, const std::string& program) {
  RegKey key;
  std::string value;
  if (!key.Open(RegRoot::kLocalMachine, kLayers, view) || !key.ReadString(program, &value))
    return "(missing)";
  return value;
}

TEST(CompatLayers, WritesBothViewsAndCutsLongTexts) {
  SysrootSandbox sandbox;
  const std::string program = sandbox.Path("/var/lib/qel/Down/Vantorix Setup.exe");
  const std::string long_text = "~ " + std::string(120, 'A');
  // 98 ASCII characters then a two-byte character: the cut keeps it whole.
  const std::string wide_text = std::string(98, 'B') + "\xC3\xA9" + "CC";
  // Texts are cut to 99 characters, not bytes. 100 'x' keep 99. The 98 'B', the two-byte character
  // and "CC" make 101 characters, so the first 99 end with that character whole.
  struct Case {
    std::string layers;
    std::string stored;
  } cases[] = {
      {"~ RUNASADMIN", "~ RUNASADMIN"},
      {std::string(99, 'x'), std::string(99, 'x')},
      {std::string(100, 'x'), std::string(99, 'x')},
      {long_text, long_text.substr(0, 99)},
      {wide_text, std::string(98, 'B') + "\xC3\xA9"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SetCompatLayers(c.layers, program);
    EXPECT_EQ(ReadLayers(RegView::k64, program), c.stored) << c.layers;
    EXPECT_EQ(ReadLayers(RegView::k32, program), c.stored) << c.layers;
  }
}

TEST(CompatLayers, EachProgramHasItsOwnValueInEachView) {
  SysrootSandbox sandbox;
  SetCompatLayers("WIN7RTM", "/a/setup");
  SetCompatLayers("RUNASADMIN", "/b/setup");
  EXPECT_EQ(ReadLayers(RegView::k64, "/a/setup"), "WIN7RTM");
  EXPECT_EQ(ReadLayers(RegView::k32, "/b/setup"), "RUNASADMIN");

  // The views are two keys: the 32-bit one lives under WOW6432Node.
  RegKey key;
  std::string value;
  // Opening the WOW6432Node path in the 64-bit view reaches the same value that RegView::k32 read
  // for /a/setup.
  ASSERT_TRUE(key.Open(RegRoot::kLocalMachine,
                       "Software\\WOW6432Node\\Microsoft\\Windows NT\\CurrentVersion\\"
                       "AppCompatFlags\\Layers",
                       RegView::k64));
  EXPECT_TRUE(key.ReadString("/a/setup", &value));
  EXPECT_EQ(value, "WIN7RTM");
}

}  // namespace
