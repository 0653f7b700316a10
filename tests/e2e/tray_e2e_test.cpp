// The GTK tray icon against a real X server (Xvfb in CI): with no
// notification area the icon is refused, so the caller keeps its window;
// once something owns the X tray selection the icon is made, takes tips and
// goes away again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/temp_dir.h"
#include "toolkit/backend.h"
#include "toolkit/gtk_backend.h"
#include "toolkit/tray.h"

// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
#include "support/fake_tray_manager.h"

namespace {

TrayIconSetup IconSetup() {
  TrayIconSetup setup;
  setup.owner = 1;
  setup.id = 101;
  setup.callback_message = 0x87C0;
  setup.tip = "tip";
  setup.menu.push_back(TrayMenuItem{"Open", 521});
  return setup;
}

}  // namespace

TEST(TrayE2E, RefusedWithoutANotificationAreaMadeWithOne) {
  if (!getenv("DISPLAY") || !*getenv("DISPLAY"))
    GTEST_SKIP() << "no display (scripts/test runs this under xvfb-run)";
  // No StatusNotifier host can answer without a session bus.
  ScopedEnv no_bus("DBUS_SESSION_BUS_ADDRESS", nullptr);
  TempDir runtime;
  ScopedEnv runtime_dir("XDG_RUNTIME_DIR", runtime.path().c_str());
  ASSERT_TRUE(UseGtkBackend());
  EXPECT_EQ(CurrentBackend()->AddTrayIcon(IconSetup()), nullptr);

  FakeTrayManager manager;
  ASSERT_TRUE(manager.ok());
  std::unique_ptr<NativeTrayIcon> icon = CurrentBackend()->AddTrayIcon(IconSetup());
  ASSERT_NE(icon, nullptr);
  icon->SetTip("Vantorix is still installing,50% finished.");
  icon.reset();
}
