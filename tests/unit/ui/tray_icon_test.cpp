/*
 * Tests TrayIcon against the offscreen tray. Hiding adds one icon with its balloon, tip and
 * one-item menu and hides both the owner and the mask window. Clicks, or choosing Open from the
 * menu, bring both windows back and remove the icon. OwnerWindow plays the main window: it passes
 * tray notifications to `OnNotify` and restores on `kRestore` or the Open command. The fixture
 * creates the owner, then the mask, then the TrayIcon, and only then gives the owner its `tray`
 * pointer, which `HandleMessage` uses without a null check.
 */
#include "ui/tray_icon.h"

#include <gtest/gtest.h>

#include <vector>

#include "toolkit/offscreen_backend.h"
#include "toolkit/window.h"

namespace {

// A main window reduced to its tray handling: clicks restore it, the menu's
// Open restores it too, and every command is kept.
class OwnerWindow : public CWindowWnd {
 public:
  const char* GetWindowClassName() const override { return "TrayOwner"; }
  TrayIcon* tray = nullptr;
  HWND mask = 0;
  std::vector<WPARAM> commands;

 protected:
  // Every WM_COMMAND is recorded before any restore, and all messages then fall through to the
  // default handling.
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message == WM_TRAY_NOTIFY && tray->OnNotify(wparam, lparam) == TrayClick::kRestore)
      tray->RestoreFromTray(mask, true);
    if (message == WM_COMMAND) {
      commands.push_back(wparam);
      if (wparam == ID_TRAY_OPEN)
        tray->RestoreFromTray(mask, true);
    }
    return CWindowWnd::HandleMessage(message, wparam, lparam);
  }
};

class MaskWindow : public CWindowWnd {
 public:
  const char* GetWindowClassName() const override { return "TrayMask"; }
};

class TrayIconTest : public ::testing::Test {
 protected:
  // The mask is created with the owner as its first argument, and both windows start visible so
  // that hiding can be observed.
  void SetUp() override {
    InitMessageLoop();
    ASSERT_TRUE(owner_.Create(0, "owner", WS_POPUP | WS_VISIBLE, 0, 0, 0, 600, 400));
    ASSERT_TRUE(mask_.Create(owner_, "mask", WS_POPUP | WS_VISIBLE, 0, 0, 0, 640, 300));
    tray_ = std::make_unique<TrayIcon>(owner_, "png bytes", "Open", &backend_);
    owner_.tray = tray_.get();
    owner_.mask = mask_;
  }
  // The tray is destroyed first, which removes its icon (see the last test) while the owner window
  // still exists.
  void TearDown() override {
    tray_.reset();
    mask_.DestroyWindow();
    owner_.DestroyWindow();
  }

  // The backend's tray record holds the list of added icons, the count of removals and the icon
  // shown now.
  const OffscreenTrayRecord& record() const { return backend_.tray(); }
  OffscreenTrayIcon* shown() const { return backend_.tray().shown; }
  void HideNow() {
    ASSERT_TRUE(tray_->HideToTray("Vantorix", "Vantorix is waiting......", mask_));
    ASSERT_NE(shown(), nullptr);
  }

  OffscreenBackend backend_;
  OwnerWindow owner_;
  MaskWindow mask_;
  std::unique_ptr<TrayIcon> tray_;
};

}  // namespace

TEST_F(TrayIconTest, HideAddsTheIconOnceWithItsBalloonAndHidesBothWindows) {
  HideNow();
  const TrayIconSetup& setup = shown()->setup();
  EXPECT_EQ(setup.owner, owner_.GetHWND());
  EXPECT_EQ(setup.id, 101u);
  EXPECT_EQ(setup.callback_message, 0x87C0u);
  EXPECT_EQ(setup.icon_png, "png bytes");
  EXPECT_EQ(setup.balloon_title, "Vantorix");
  EXPECT_EQ(setup.balloon_text, "Vantorix is waiting......");
  EXPECT_EQ(setup.balloon_timeout_ms, 1000);
  ASSERT_EQ(setup.menu.size(), 1u);
  EXPECT_EQ(setup.menu[0].text, "Open");
  EXPECT_EQ(setup.menu[0].command, 521u);
  EXPECT_FALSE(owner_.IsWindowVisible());
  EXPECT_FALSE(mask_.IsWindowVisible());

  // A second hide while the icon is already up still returns true and hides the owner again, but
  // `added` stays at one entry.
  owner_.ShowWindow(true);
  EXPECT_TRUE(tray_->HideToTray("Vantorix", "another balloon", mask_));
  EXPECT_EQ(record().added.size(), 1u);
  EXPECT_FALSE(owner_.IsWindowVisible());
}

TEST_F(TrayIconTest, FailedAddKeepsTheWindowsVisible) {
  // With no tray available the hide fails, and both windows stay visible. A later tip update adds
  // nothing either.
  backend_.SetTrayAvailable(false);
  EXPECT_FALSE(tray_->HideToTray("Vantorix", "Vantorix is waiting......", mask_));
  EXPECT_FALSE(tray_->added());
  EXPECT_TRUE(owner_.IsWindowVisible());
  EXPECT_TRUE(mask_.IsWindowVisible());
  tray_->UpdateTip("Vantorix is still installing,50% finished.");
  EXPECT_TRUE(record().added.empty());
}

TEST_F(TrayIconTest, TextsAreCutToTheShellsLimits) {
  std::string long_title(80, 't');
  std::string long_text(300, 'b');
  ASSERT_TRUE(tray_->HideToTray(long_title, long_text, 0));
  // Title 80 is cut to 62, text 300 to 254, and the tip from hiding holds 127 characters.
  EXPECT_EQ(shown()->setup().balloon_title, std::string(62, 't'));
  EXPECT_EQ(shown()->setup().balloon_text, std::string(254, 'b'));
  EXPECT_EQ(shown()->setup().tip.size(), 127u);

  tray_->UpdateTip(std::string(127, 'x'));
  EXPECT_EQ(shown()->setup().tip, std::string(127, 'x'));
  // Exactly 127 fits unchanged, while 128 loses its last character.
  tray_->UpdateTip(std::string(128, 'y'));
  EXPECT_EQ(shown()->setup().tip, std::string(127, 'y'));
  // Characters, not bytes: 200 two-byte characters keep 127 whole ones.
  std::string accents;
  for (int i = 0; i < 200; ++i)
    accents += "\xC3\xA9";
  tray_->UpdateTip(accents);
  // 127 whole two-byte characters take 254 bytes.
  EXPECT_EQ(shown()->setup().tip, accents.substr(0, 254));
  // An empty tip leaves the previous tip in place instead of clearing it.
  tray_->UpdateTip("");
  EXPECT_EQ(shown()->setup().tip, accents.substr(0, 254));
  // Four bytes cut to 3 keep the first three.
  EXPECT_EQ(TrayIcon::CutToChars("ab\xFF\xFE", 3), "ab\xFF");
}

// Clicks on id 101 go through the shown icon's Mouse, while id 102 is posted straight to the
// owner, since no icon has that id. Only the move and the other id fail to restore.
TEST_F(TrayIconTest, ClicksRestoreTheWindowAndRemoveTheIcon) {
  struct Case {
    WPARAM id;
    LPARAM mouse;
    bool restores;
  } cases[] = {
      {101, 0x202, true},  {101, 0x203, true},  {101, 0x206, true},
      {101, 0x405, true},  {101, 0x200, false},  // a move
      {102, 0x202, false},                       // another icon
  };
  for (const Case& c : cases) {
    HideNow();
    if (c.id == kTrayIconId)
      ASSERT_TRUE(shown()->Mouse(c.mouse));
    else
      ASSERT_TRUE(PostMessage(owner_, WM_TRAY_NOTIFY, c.id, c.mouse));
    PumpPendingMessages();
    EXPECT_EQ(owner_.IsWindowVisible(), c.restores) << c.mouse;
    EXPECT_EQ(mask_.IsWindowVisible(), c.restores) << c.mouse;
    EXPECT_EQ(tray_->added(), !c.restores) << c.mouse;
    // Each pass ends restored, and each pass adds exactly one removal: the 6 cases give 6, so
    // restoring after a click has already removed the icon does not count again.
    tray_->RestoreFromTray(mask_, true);
  }
  EXPECT_EQ(record().removed, static_cast<int>(std::size(cases)));
}

// A right click opens the menu without restoring. An id not on the menu is refused, and the menu
// is opened again before the one real item, 521, is chosen.
TEST_F(TrayIconTest, RightClickShowsOnlyOpenWhichRestores) {
  HideNow();
  ASSERT_TRUE(shown()->Mouse(WM_RBUTTONUP));
  PumpPendingMessages();
  EXPECT_TRUE(shown()->menu_open());
  EXPECT_FALSE(owner_.IsWindowVisible());
  EXPECT_FALSE(shown()->ChooseMenuItem(520));  // not on the menu
  ASSERT_TRUE(shown()->Mouse(WM_RBUTTONUP));
  PumpPendingMessages();
  ASSERT_TRUE(shown()->ChooseMenuItem(521));
  PumpPendingMessages();
  // Only the Open command arrives: the refused 520 sent nothing.
  EXPECT_EQ(owner_.commands, std::vector<WPARAM>{ID_TRAY_OPEN});
  EXPECT_TRUE(owner_.IsWindowVisible());
  EXPECT_FALSE(tray_->added());
}

// With `false` the owner is restored from minimised, but the mask stays hidden, and the icon is
// removed once.
TEST_F(TrayIconTest, RestoreBringsAMinimisedWindowBackAndKeepsTheMaskHiddenOffTheProgressPage) {
  HideNow();
  owner_.native()->Minimize();
  tray_->RestoreFromTray(mask_, false);
  EXPECT_TRUE(owner_.IsWindowVisible());
  EXPECT_FALSE(owner_.IsIconic());
  EXPECT_FALSE(mask_.IsWindowVisible());
  EXPECT_EQ(record().removed, 1);
}

TEST_F(TrayIconTest, DestroyingTheTrayRemovesTheIcon) {
  HideNow();
  tray_.reset();
  EXPECT_EQ(backend_.tray().shown, nullptr);
  EXPECT_EQ(record().removed, 1);
}
