// A person without a mouse installs the product: the real installer's window
// under a display (Xvfb in CI) against the test world, driven by key presses
// alone (xdotool): Tab to the agreement, Space, Shift+Tab to Install, Enter;
// the product starts. The screen's pixels tell where the focus mark is.
#include <gtest/gtest.h>

#include <string>

#include "e2e/support/installer_e2e.h"

namespace e2e {
namespace {

// The dotted focus mark.
bool Dark(Rgb c) {
  return c.r < 80 && c.g < 80 && c.b < 80;
}

class KeyboardInstall : public InstallerE2e {};

TEST_F(KeyboardInstall, TabSpaceAndEnterInstallTheProduct) {
  std::string window = StartInstaller();
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(Screen::Focus(window));
  // Install: 192 x 40 at 204,265; the agreement box on the row below.
  ASSERT_TRUE(screen_.WaitForPixel(window, 300, 285, Blue)) << "no Install button";
  Shot(window, "start");

  // Minimise, close, Install, then the agreement; Space ticks it.
  ASSERT_TRUE(Screen::Key("Tab Tab Tab Tab space"));
  ASSERT_TRUE(screen_.WaitForPixel(window, 66, 337, Blue)) << "the agreement box stays empty";
  Shot(window, "agreed");

  // Back to Install: its dotted mark runs along 2 pixels inside its top edge.
  ASSERT_TRUE(Screen::Key("shift+Tab"));
  ASSERT_TRUE(screen_.WaitForPixel(window, 300, 267, Dark)) << "no focus mark on Install";
  Shot(window, "install_focused");
  ASSERT_TRUE(Screen::Key("Return"));

  EXPECT_TRUE(ShotProduct(WaitForProductStart())) << "the product's window never showed";
  EXPECT_EQ(WaitForExit(installer()), 0);
}

}  // namespace
}  // namespace e2e
