/*
 * Checks ShouldElevate over a table: it asks for rights only when the process is not elevated, is
 * neither silent nor in fork mode (each by the exact value "1"), has a non-empty DISPLAY or
 * WAYLAND_DISPLAY, and carries no QEL_ELEVATED=1 marker.
 */
#include "app/elevation.h"

#include <gtest/gtest.h>

namespace {

TEST(ElevationDecisionTest, OnlyAnUnelevatedWindowRunInASessionAsks) {
  const std::vector<std::string> x11 = {"DISPLAY=:0"};
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> environment;
    bool elevated;
    bool ask;
  } cases[] = {
      {"normal", {}, x11, false, true},
      {"wayland", {}, {"WAYLAND_DISPLAY=wayland-0"}, false, true},
      {"other arguments", {"Silent=0", "OnlyForkInstallDependent=true"}, x11, false, true},
      {"root", {}, x11, true, false},
      {"silent", {"Silent=1"}, x11, false, false},
      {"fork", {"OnlyForkInstallDependent=1", "HostHwnd=5"}, x11, false, false},
      {"no display", {}, {"HOME=/home/u", "XAUTHORITY=/home/u/.Xauthority"}, false, false},
      {"empty display", {}, {"DISPLAY=", "WAYLAND_DISPLAY="}, false, false},
      {"already elevated", {}, {"DISPLAY=:0", "QEL_ELEVATED=1"}, false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ShouldElevate(ParseCommandLine(c.args), c.environment, c.elevated), c.ask) << c.name;
}

}  // namespace
