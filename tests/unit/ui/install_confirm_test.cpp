/*
 * Checks the install confirmation box: its layout as the title wraps, the path text built from
 * three folder parts, and a ten-second countdown that confirms at zero. Tests tick the countdown
 * by sending WM_TIMER with the box's timer id, and RunModalWith runs the steps inside the box's
 * modal loop. The DialogTest fixture supplies language_ and backend_, and backend_'s folder-picker
 * answer can be set.
 */
#include <algorithm>

#include "ui/install_confirm_wnd.h"
#include "ui_test_util.h"

namespace {

class InstallConfirmTest : public DialogTest {
 protected:
  InstallConfirmFolder Folder() { return {"/opt/", "Halvern", "Lumo"}; }
  // Stops early once the box closes, so extra ticks never reach a destroyed window.
  static void Tick(CInstallConfirmWnd& box, int times) {
    for (int i = 0; i < times && box.IsAlive(); ++i)
      box.SendMessage(WM_TIMER, CInstallConfirmWnd::kCountdownTimer, 0);
  }
  static std::string ButtonText(CInstallConfirmWnd& box) {
    return box.FindControl("btn_install")->GetText();
  }
};

}  // namespace

TEST_F(InstallConfirmTest, LayoutFollowsTheWrappedTitle) {
  struct Case {
    const char* shot;
    const char* title;
  } cases[] = {
      {"installconfirm_short", nullptr},
      {"installconfirm_long_title",
       "Change the install location of the product before the installation starts, or wait "
       "for the countdown to install it into the folder shown below"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shot);
    LanguageTable language(0x0409, 0x0409);
    std::string xml = ReadTestFile(QEL_LANG_XML);
    ASSERT_TRUE(language.LoadLangText(xml, "Halvern"));
    // A second load replaces the title and the button text, using a title long enough to wrap.
    if (c.title) {
      ASSERT_TRUE(language.LoadLangText(
          std::string("<Lang><item name=\"change_install_location\">") + c.title +
              "</item><item name=\"Btn_Install\">Install</item></Lang>",
          "Halvern"));
    }
    CInstallConfirmWnd box(language, Folder());
    ASSERT_TRUE(box.Create(0, "", WS_POPUP, 0));
    EXPECT_EQ(box.GetPaintManager().GetRoundCorner().cx, 12);
    RECT title = Place(box, "lbl_title");
    int h = title.height();
    // The title spans x 106..420, which is 314 pixels, and its height is the text height measured
    // at that width.
    EXPECT_EQ(title, (RECT{106, 22, 420, 22 + h}));
    EXPECT_EQ(h, box.FindControl("lbl_title")->MeasureTextSize(314).cy);
    if (c.title) {
      EXPECT_GT(h, 30) << "the long title wraps";
    }
    EXPECT_EQ(Place(box, "lab_icon"), (RECT{30, 22, 86, 78}));
    // The rows below follow the title's height. With h=40 the folder box sits at 86..118, the
    // install button at 146..174, and the client height is max(166, 192)=192.
    int y = h + 46;
    EXPECT_EQ(Place(box, "lbl_folder_bk"), (RECT{106, y, 390, y + 32}));
    EXPECT_EQ(Place(box, "edit_path"), (RECT{107, y + 1, 361, y + 31}));
    EXPECT_EQ(Place(box, "line_browse"), (RECT{358, y, 359, y + 32}));
    EXPECT_EQ(Place(box, "btn_browse"), (RECT{361, y + 4, 385, y + 28}));
    RECT button = Place(box, "btn_install");
    // The button is its text width plus 30, kept within 92..390, and right-aligned at 420.
    int width = std::clamp(box.FindControl("btn_install")->MeasureTextSize().cx + 30, 92, 390);
    EXPECT_EQ(button, (RECT{420 - width, h + 106, 420, h + 134}));
    EXPECT_EQ(box.GetClientRect().width(), 450);
    EXPECT_EQ(box.GetClientRect().height(), std::max(166, h + 152));
    EXPECT_EQ(box.FindControl("edit_path")->GetText(), "/opt/Halvern/Lumo/");
    // The countdown starts at 10 seconds.
    EXPECT_EQ(ButtonText(box), "Install (10s)");
    ExpectNothingClipped(box, {"lbl_title", "lab_icon", "lbl_folder_bk", "edit_path", "line_browse",
                               "btn_browse", "btn_install"});
    SaveShot(box, c.shot);
  }
}

TEST_F(InstallConfirmTest, PathTextSkipsEmptyParts) {
  struct Case {
    InstallConfirmFolder folder;
    const char* text;
  } cases[] = {
      {{"/opt", "Halvern", "Lumo"}, "/opt/Halvern/Lumo/"},
      {{"/opt/", "", "Lumo"}, "/opt/Lumo/"},
      {{"/opt/", "Halvern", ""}, "/opt/Halvern/"},
      {{"/srv/apps/", "", ""}, "/srv/apps/"},
  };
  // A missing trailing slash is added and empty parts are dropped.
  for (const Case& c : cases)
    EXPECT_EQ(CInstallConfirmWnd(language_, c.folder).PathText(), c.text);
}

TEST_F(InstallConfirmTest, CountdownConfirmsAtZero) {
  CInstallConfirmWnd box(language_, Folder());
  ASSERT_TRUE(box.Create(0, "", WS_POPUP, 0));
  EXPECT_TRUE(box.countdown_running());
  std::string after_three;
  // After 3 ticks the button shows 7s. 7 more ticks reach 0, which confirms and closes the box.
  RunModalWith(box, [&] {
    Tick(box, 3);
    after_three = ButtonText(box);
    Tick(box, 7);
  });
  EXPECT_EQ(after_three, "Install (7s)");
  EXPECT_EQ(box.remaining(), 0);
  EXPECT_TRUE(box.confirmed());
  EXPECT_FALSE(box.countdown_running());
  EXPECT_FALSE(box.IsAlive());
  // folder() returns the base folder, not the path text shown in the edit.
  EXPECT_EQ(box.folder(), "/opt/");
}

TEST_F(InstallConfirmTest, BrowsePausesTheCountdownAndKeepsWhatIsLeft) {
  for (std::string answer : {"/data/games", ""}) {
    CInstallConfirmWnd box(language_, Folder());
    ASSERT_TRUE(box.Create(0, "", WS_POPUP, 0));
    bool running_while_picking = true;
    backend_->SetFolderAnswer(answer);
    // Records, while the picker is open, whether the countdown is running.
    backend_->while_picking = [&] { running_while_picking = box.countdown_running(); };
    RunModalWith(box, [&] {
      Tick(box, 4);
      Click(box, "btn_browse");
      EXPECT_TRUE(box.countdown_running()) << "restarted after the picker";
      // After 4 ticks 6 seconds remain, and the time spent in the picker does not use any of them.
      EXPECT_EQ(box.remaining(), 6);
      EXPECT_EQ(ButtonText(box), "Install (6s)");
      Tick(box, 6);
    });
    EXPECT_FALSE(running_while_picking);
    EXPECT_TRUE(box.confirmed());
    // An empty answer keeps the base folder; a picked folder gets a trailing slash.
    EXPECT_EQ(box.folder(), answer.empty() ? "/opt/" : "/data/games/");
  }
}

TEST_F(InstallConfirmTest, EveryWayOfClosingConfirms) {
  for (int way = 0; way < 2; ++way) {
    CInstallConfirmWnd box(language_, Folder());
    ASSERT_TRUE(box.Create(0, "", WS_POPUP, 0));
    EXPECT_FALSE(box.confirmed());
    // Both ways, after 2 ticks, the box confirms and stops the countdown with 8 seconds left.
    RunModalWith(box, [&] {
      Tick(box, 2);
      if (way == 0)
        Click(box, "btn_install");
      else
        OffscreenWindowOf(&box)->SystemClose();
    });
    EXPECT_TRUE(box.confirmed()) << way;
    EXPECT_FALSE(box.countdown_running());
    EXPECT_EQ(box.remaining(), 8);
  }
}
