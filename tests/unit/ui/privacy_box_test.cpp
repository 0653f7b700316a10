/*
 * Tests a privacy agreement dialog: how its layout follows the lengths of its texts, which codes
 * its buttons close with, and what it reports to analytics. A recording analytics fake turns each
 * report into one string, so a test can compare the whole sequence with a single vector check. The
 * fixture hands every box the same link set, whose open callback appends each address to `opened`.
 * Each test builds a box, calls Create, and then checks placements or clicks controls.
 */
#include <algorithm>

#include "toolkit/canvas.h"
#include "ui/privacy_box_wnd.h"
#include "ui_test_util.h"

namespace {

// Turns each report into a single string, e.g. ReportEvent("pop_view", "page", "Privacy_Policy")
// becomes "pop_view page=Privacy_Policy". The tests rely on this exact format.
class RecordingAnalytics : public DialogAnalytics {
 public:
  void ReportEvent(const std::string& name,
                   const std::string& key,
                   const std::string& value) override {
    events.push_back(name + " " + key + "=" + value);
  }
  void ReportClick(const std::string& pop_name, const std::string& button) override {
    events.push_back("click " + pop_name + " " + button);
  }
  std::vector<std::string> events;
};

class PrivacyBoxTest : public DialogTest {
 protected:
  // The callback captures `this`, so any box holding these links must not outlive the fixture. The
  // last test keeps only this callback and leaves the addresses empty.
  PrivacyBoxLinks Links() {
    return {"https://example.test/privacy", "https://example.test/eula",
            [this](const std::string& url) { opened.push_back(url); }};
  }
  RecordingAnalytics analytics;
  std::vector<std::string> opened;
};

}  // namespace

TEST_F(PrivacyBoxTest, LayoutFollowsTheTexts) {
  // A null tip means the box keeps the default texts from the language file. The second case swaps
  // in long texts so that both the content label and the tail label wrap.
  struct Case {
    const char* shot;
    const char* tip;
    const char* tail;
  } cases[] = {
      {"privacybox_default", nullptr, nullptr},
      {"privacybox_long_with_tail",
       "To protect your interests and rights, please read carefully and agree to the Halvern "
       "terms below before the installation begins on this computer",
       "before you continue. You can read both documents again at any time from the start "
       "page of the installer."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shot);
    LanguageTable language(0x0409, 0x0409);
    ASSERT_TRUE(language.LoadLangText(ReadTestFile(QEL_LANG_XML), "Halvern"));
    if (c.tip) {
      // A second Lang fragment is loaded after the full file so that its two items override the
      // defaults.
      ASSERT_TRUE(language.LoadLangText(std::string("<Lang><item name=\"privacy_wnd_tip\">") +
                                            c.tip + "</item><item name=\"privacy_wnd_tip_tail\">" +
                                            c.tail + "</item></Lang>",
                                        "Halvern"));
    }
    CPrivacyBoxWnd box(language, analytics, Links());
    ASSERT_TRUE(box.Create(0, "", WS_POPUP, 0));
    EXPECT_EQ(box.GetPaintManager().GetRoundCorner().cx, 12);
    EXPECT_EQ(box.FindControl("lbl_title")->GetText(), "User Agreement and Privacy Policy");
    EXPECT_EQ(box.FindControl("lbl_title")->GetTextColor(), 0xFF3C3C3Cu);
    EXPECT_EQ(Place(box, "lbl_title"), (RECT{32, 22, 414, 48}));
    int content_height = 20 * (TextWidth(box, "lbl_content") / 382 + 1);
    EXPECT_EQ(Place(box, "lbl_content"), (RECT{32, 52, 414, 52 + content_height}));
    int link_y = 52 + content_height;
    int x = 32;
    // The two link buttons and the joining label share one 20-pixel row under the content; each is
    // its text width plus 2, with 5 pixels between them.
    for (const char* name : {"box_btn_privacy", "box_lbl_and", "box_btn_eula"}) {
      EXPECT_EQ(Place(box, name), (RECT{x, link_y, x + TextWidth(box, name) + 2, link_y + 20}))
          << name;
      x += TextWidth(box, name) + 2 + 5;
    }
    int tail_height = 0;
    EXPECT_EQ(Visible(box, "box_lbl_tail"), c.tail != nullptr);
    if (c.tail) {
      tail_height = 20 * (TextWidth(box, "box_lbl_tail") / 382 + 1);
      EXPECT_EQ(Place(box, "box_lbl_tail"),
                (RECT{32, link_y + 20, 414, link_y + 20 + tail_height}));
    }
    // The button row starts 24 pixels below the tail, or below the links when there is no tail,
    // since tail_height is then 0.
    int row = link_y + 20 + tail_height + 24;
    // Each button is at least 80 wide; the agree button is otherwise its text plus 26 and is
    // right-aligned to 414.
    int agree = std::max(80, TextWidth(box, "btn_agree_install") + 26);
    EXPECT_EQ(Place(box, "btn_agree_install"), (RECT{414 - agree, row, 414, row + 26}));
    int not_agree = std::max(80, TextWidth(box, "btn_not_agree") + 20);
    // The not-agree button is placed to the left of the agree button, starting at 416 minus both
    // widths; with both at the 80 minimum that is 416 - 160 = 256. Very wide labels clamp it at 0.
    int not_x = std::max(0, 416 - not_agree - agree);
    EXPECT_EQ(Place(box, "btn_not_agree"), (RECT{not_x, row, not_x + not_agree, row + 26}));
    EXPECT_EQ(box.GetClientRect().width(), 430);
    // The window is at least 166 high, otherwise the button row plus its 26-pixel buttons plus 20.
    EXPECT_EQ(box.GetClientRect().height(), std::max(166, row + 46));
    ExpectNothingClipped(
        box, {"lbl_title", "lbl_content", "box_btn_privacy", "box_lbl_and", "box_btn_eula",
              "box_lbl_tail", "btn_agree_install", "btn_not_agree"});
    SaveShot(box, c.shot);
  }
}

// Agree closes with 1 and not-agree with 2. Each box reports its pop_view before the click is
// reported.
TEST_F(PrivacyBoxTest, ButtonsCloseWithTheirCodesAndReport) {
  struct Case {
    const char* button;
    int result;
    const char* click;
  } cases[] = {{"btn_agree_install", 1, "click privacy_policy agree"},
               {"btn_not_agree", 2, "click privacy_policy disagree"}};
  for (const Case& c : cases) {
    // The analytics fake lives in the fixture and is shared across cases, so each case starts from
    // an empty list.
    analytics.events.clear();
    CPrivacyBoxWnd box(language_, analytics, Links());
    ASSERT_TRUE(box.Create(0, "", WS_POPUP, 0));
    // The click runs inside the modal loop, and the loop's return value is the code the box closed
    // with.
    EXPECT_EQ(RunModalWith(box, [&] { Click(box, c.button); }), c.result);
    EXPECT_EQ(analytics.events,
              (std::vector<std::string>{"pop_view page=Privacy_Policy", c.click}));
  }
}

TEST_F(PrivacyBoxTest, LinksOpenTheirAddressesAndKeepTheBoxOpen) {
  CPrivacyBoxWnd box(language_, analytics, Links());
  ASSERT_TRUE(box.Create(0, "", WS_POPUP, 0));
  Click(box, "box_btn_privacy");
  Click(box, "box_btn_eula");
  EXPECT_TRUE(box.IsAlive());
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.test/privacy",
                                              "https://example.test/eula"}));
  EXPECT_EQ(analytics.events, (std::vector<std::string>{"pop_view page=Privacy_Policy",
                                                        "click privacy_policy privacy_policy",
                                                        "click privacy_policy eula"}));

  // Without addresses the clicks are still reported, nothing is opened.
  opened.clear();
  // This box's reports are appended to the same analytics list, but only the empty `opened` is
  // checked.
  CPrivacyBoxWnd bare(language_, analytics, PrivacyBoxLinks{{}, {}, Links().open_url});
  ASSERT_TRUE(bare.Create(0, "", WS_POPUP, 0));
  Click(bare, "box_btn_privacy");
  Click(bare, "box_btn_eula");
  EXPECT_TRUE(opened.empty());
}
