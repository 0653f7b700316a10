/*
 * Tests for the mask window laid over a shown main window: its fixed size and layered painting,
 * where its caption buttons sit depending on whether closing is allowed, the messages its buttons
 * send to the main window, the tip that hides on its timer or its close button, and that moving or
 * dragging the mask carries the main window along. Each test makes its own mask, owned by the
 * fixture's main window, which records the messages it receives.
 */
#include "foundation/log.h"
#include "ui/mask_wnd.h"
#include "ui_test_util.h"

namespace {

class MaskTest : public DialogTest {
 protected:
  // The main window is created and shown first, because every mask takes its handle as owner and
  // as the target of its messages.
  void SetUp() override {
    DialogTest::SetUp();
    ASSERT_TRUE(main.Create(0, "", WS_POPUP, 0, 100, 100));
    main.ShowWindow(true, false);
  }
  OwnerWnd main;
};

}  // namespace

TEST_F(MaskTest, CaptionButtonsFollowWhetherClosingIsAllowed) {
  CMaskWnd mask(main.GetHWND());
  ASSERT_TRUE(mask.Create(main.GetHWND(), "", WS_POPUP, 0));
  EXPECT_EQ(mask.GetClientRect().width(), 640);
  EXPECT_EQ(mask.GetClientRect().height(), 300);
  EXPECT_TRUE(mask.GetPaintManager().IsLayered());
  struct Case {
    bool close_allowed;
    RECT minimal;
    bool close_visible;
  } cases[] = {{true, {536, 4, 560, 28}, true}, {false, {568, 4, 592, 28}, false}};
  for (const Case& c : cases) {
    mask.SetCaptionButtons(c.close_allowed);
    EXPECT_EQ(Place(mask, "btn_minimal"), c.minimal);
    EXPECT_EQ(Visible(mask, "btn_close"), c.close_visible);
    if (c.close_visible) {
      EXPECT_EQ(Place(mask, "btn_close"), (RECT{568, 4, 592, 28}));
    }
  }
}

TEST_F(MaskTest, ButtonsSendTheirMessagesToTheMainWindow) {
  CMaskWnd mask(main.GetHWND());
  ASSERT_TRUE(mask.Create(main.GetHWND(), "", WS_POPUP, 0));
  mask.SetCaptionButtons(true);
  Click(mask, "btn_minimal");
  Click(mask, "btn_close");
  ASSERT_EQ(main.messages.size(), 2u);
  EXPECT_EQ(main.messages[0], WM_MASK_MINIMIZE);
  EXPECT_EQ(main.messages[1], WM_MASK_CLOSE);
  EXPECT_EQ(WM_MASK_MINIMIZE, 0x8069u);
  EXPECT_EQ(WM_MASK_CLOSE, 0x806Cu);
}

TEST_F(MaskTest, TipHidesOnItsTimerOrItsCloseButton) {
  CMaskWnd mask(main.GetHWND());
  ASSERT_TRUE(mask.Create(main.GetHWND(), "", WS_POPUP, 0));
  mask.SetCaptionButtons(true);
  EXPECT_FALSE(Visible(mask, "lbl_tips"));
  mask.ShowTip("The download is paused while the network is away.");
  for (const char* name : {"lbl_tips_bkg", "lbl_tips", "btn_close_tip"})
    EXPECT_TRUE(Visible(mask, name)) << name;
  EXPECT_EQ(mask.FindControl("lbl_tips")->GetText(),
            "The download is paused while the network is away.");
  SaveShot(mask, "mask_tip");
  // The tip timer's expiry is delivered at once as a WM_TIMER carrying the tip timer's id, so the
  // test does not wait for it.
  mask.SendMessage(WM_TIMER, CMaskWnd::kTipTimer, 0);
  EXPECT_FALSE(mask.tip_shown());
  for (const char* name : {"lbl_tips_bkg", "lbl_tips", "btn_close_tip"})
    EXPECT_FALSE(Visible(mask, name)) << name;

  mask.ShowTip("Again");
  Click(mask, "btn_close_tip");
  EXPECT_FALSE(Visible(mask, "lbl_tips"));
}

TEST_F(MaskTest, MovingTheMaskMovesTheMainWindow) {
  CMaskWnd mask(main.GetHWND());
  ASSERT_TRUE(mask.Create(main.GetHWND(), "", WS_POPUP, 0));
  // Only the mask is moved; the main window's rectangle shows that it followed to the same origin.
  mask.MoveWindow(300, 200, 640, 300);
  RECT r = main.GetWindowRect();
  EXPECT_EQ(r.left, 300);
  EXPECT_EQ(r.top, 200);
}

TEST_F(MaskTest, PressOnTheBackgroundDragsAndButtonsDoNot) {
  CMaskWnd mask(main.GetHWND());
  ASSERT_TRUE(mask.Create(main.GetHWND(), "", WS_POPUP, 0));
  mask.SetCaptionButtons(true);
  // A press and release on the background counts as one move drag. The later click on a button
  // must leave the count at 1.
  OffscreenWindow* window = OffscreenWindowOf(&mask);
  window->MouseDown(300, 200);
  window->MouseUp(300, 200);
  EXPECT_EQ(window->move_drags(), 1);
  Click(mask, "btn_minimal");
  EXPECT_EQ(window->move_drags(), 1);
}
