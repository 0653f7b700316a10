/*
 * Tests the redeem box dialog: its starting texts and size, the error shown for each bad address,
 * how a valid address is stored depending on consent, and the result codes of its three ways to
 * close. The fixture's hooks stand in for the box's outside world: one reports prior consent, one
 * plays the privacy prompt and counts how often it is asked, and one records every stored address.
 * Each case builds a fresh box, and `stored` and `privacy_asked` live in the fixture across all
 * boxes of one test.
 */
#include "toolkit/edit.h"
#include "ui/redeem_box_wnd.h"
#include "ui_test_util.h"

namespace {

const char kOffer[] = "Stay with us and get three months of premium membership for free.";

class RedeemBoxTest : public DialogTest {
 protected:
  // The second and third hooks capture `this`, so the fixture must outlive every box built with
  // them; a privacy answer is returned only after the call is counted.
  RedeemBoxHooks Hooks(bool consent, int privacy_answer) {
    return {[consent] { return consent; },
            [this, privacy_answer] {
              ++privacy_asked;
              return privacy_answer;
            },
            [this](const std::string& email) { stored.push_back(email); }};
  }
  // Sets the edit's text directly, without key events, so the box reads exactly `address` when the
  // button is clicked.
  static void Enter(CRedeemBoxWnd& box, const std::string& address) {
    box.FindControl<CEditUI>("edit_email")->SetText(address);
  }
  // Shared by every box in a test; the consent test resets both fields per case.
  int privacy_asked = 0;
  std::vector<std::string> stored;
};

}  // namespace

TEST_F(RedeemBoxTest, TextsAndStartingState) {
  CRedeemBoxWnd box(language_, kOffer, Hooks(true, 1));
  ASSERT_TRUE(box.Create(0, "", WS_POPUP, 0));
  // The client area is fixed at 288 by 344, before any layout or text could change it.
  EXPECT_EQ(box.GetClientRect(), (RECT{0, 0, 288, 344}));
  EXPECT_EQ(box.FindControl("lbl_content")->GetText(), kOffer);
  EXPECT_EQ(box.FindControl("btn_ok")->GetText(), "Continue to install");
  EXPECT_EQ(box.FindControl("btn_cancel")->GetText(), "Give up");
  EXPECT_EQ(box.FindControl<CEditUI>("edit_email")->GetTipValue(), "Email address");
  EXPECT_FALSE(Visible(box, "lbl_error_tip"));
  EXPECT_TRUE(Visible(box, "lbl_tip"));
  SaveShot(box, "redeembox");
}

// Forty 'a' plus "@example.com" make 52 characters, which is over the 50 in the message;
// "someone@localhost" has an '@' but still gets the format error.
TEST_F(RedeemBoxTest, InvalidAddressesShowTheirErrorAndKeepTheBoxOpen) {
  struct Case {
    std::string address;
    const char* error;
  } cases[] = {
      {"", "Please enter your e-mail address."},
      {std::string(40, 'a') + "@example.com", "E-mail length should be less than 50 characters."},
      {"someone@localhost", "Please enter a correct e-mail address."},
  };
  for (const Case& c : cases) {
    CRedeemBoxWnd box(language_, kOffer, Hooks(true, 1));
    ASSERT_TRUE(box.Create(0, "", WS_POPUP, 0));
    Enter(box, c.address);
    Click(box, "btn_ok");
    // An invalid address never ends the box; only the error label replaces the tip.
    EXPECT_TRUE(box.IsAlive());
    EXPECT_TRUE(Visible(box, "lbl_error_tip"));
    EXPECT_FALSE(Visible(box, "lbl_tip"));
    EXPECT_EQ(box.FindControl("lbl_error_tip")->GetText(), c.error);
    if (c.address.empty())
      SaveShot(box, "redeembox_error");
    // Going back to the field brings the tip back.
    Click(box, "edit_email");
    EXPECT_FALSE(Visible(box, "lbl_error_tip"));
    EXPECT_TRUE(Visible(box, "lbl_tip"));
  }
  // None of the three bad addresses reached the storing hook.
  EXPECT_TRUE(stored.empty());
}

TEST_F(RedeemBoxTest, ValidAddressIsStoredOnceConsentIsThere) {
  // `result` is 1 when the address is stored and 2 otherwise. With prior consent the prompt is
  // never asked, so its answer of 2 is ignored. Without it, only an answer of 1 stores, while 2
  // and 0 both give 2.
  struct Case {
    bool consent;
    int privacy_answer;
    int result;
    int asked;
    bool stored;
  } cases[] = {
      {true, 2, 1, 0, true},   // agreed already: no privacy box
      {false, 1, 1, 1, true},  // agreed in the privacy box
      {false, 2, 2, 1, false},
      {false, 0, 2, 1, false},  // privacy box closed by the system
  };
  for (const Case& c : cases) {
    // Cleared per case because the hooks write into fixture fields that outlive each box.
    privacy_asked = 0;
    stored.clear();
    CRedeemBoxWnd box(language_, kOffer, Hooks(c.consent, c.privacy_answer));
    ASSERT_TRUE(box.Create(0, "", WS_POPUP, 0));
    // The typing and the click are posted to run inside the modal loop, so the click is what ends
    // `RunModal` and its code becomes `result`.
    int result = RunModalWith(box, [&] {
      Enter(box, "someone@example.com");
      Click(box, "btn_ok");
    });
    EXPECT_EQ(result, c.result) << c.consent << c.privacy_answer;
    EXPECT_EQ(privacy_asked, c.asked);
    EXPECT_EQ(stored, c.stored ? std::vector<std::string>{"someone@example.com"}
                               : std::vector<std::string>{});
    // `email()` stays empty whenever the hook did not store.
    EXPECT_EQ(box.email(), c.stored ? "someone@example.com" : "");
  }
}

TEST_F(RedeemBoxTest, GiveUpCloseAndSystemClose) {
  struct Case {
    const char* button;
    int result;
  } cases[] = {{"btn_cancel", 2}, {"btn_close", 8}, {nullptr, 0}};
  for (const Case& c : cases) {
    CRedeemBoxWnd box(language_, kOffer, Hooks(true, 1));
    ASSERT_TRUE(box.Create(0, "", WS_POPUP, 0));
    int result = RunModalWith(box, [&] {
      if (!c.button) {
        OffscreenWindowOf(&box)->SystemClose();
        return;
      }
      // The markup hides the close button; the window shows it for the test.
      box.FindControl(c.button)->SetVisible(true);
      Click(box, c.button);
    });
    EXPECT_EQ(result, c.result);
  }
  EXPECT_TRUE(stored.empty());
}
