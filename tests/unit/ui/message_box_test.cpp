/*
 * Tests for the message box window: the layout of wide styles 2 and 3 and narrow styles 0 and 1,
 * the code each button closes with, keyboard answers, the browse button of the folder style, and
 * RunMessageBox, which titles a box by its icon and disables its owner while the box runs. Layout
 * checks rebuild the expected rectangles from measured text widths and line heights, so they hold
 * for any font. Each layout case also checks that no control is clipped and saves a screenshot.
 */
#include <algorithm>

#include "toolkit/canvas.h"
#include "toolkit/window_registry.h"
#include "ui/message_box_wnd.h"
#include "ui/modal_box.h"
#include "ui_test_util.h"

namespace {

const char kShort[] = "The download failed.";
const char kLong[] =
    "There is not enough disk space to save the installation package. Please free some space "
    "on the disk or choose another folder for the package, then try the download again. The "
    "files downloaded so far are kept and will be used when you continue.";

// Every named control a box can hold; the whole list is passed to ExpectNothingClipped for each
// style.
const std::vector<const char*> kAllControls = {
    "lbl_title",  "btn_close",   "lab_icon", "edit_content", "lbl_folder_bk", "edit_path",
    "btn_browse", "line_browse", "btn_ok",   "btn_cancel",   "btn_gray"};

class MessageBoxTest : public DialogTest {};

}  // namespace

TEST_F(MessageBoxTest, WideStylesFollowTheTextAndRightAlignTheButtons) {
  struct Case {
    const char* shot;
    int style;
    const char* content;
    const char* primary;
    const char* second;
    const char* gray;
  } cases[] = {
      {"messagebox_wide_short_one_button", 2, kShort, "OK", "", ""},
      {"messagebox_wide_long_three_buttons", 2, kLong, "Retry download", "Cancel", "Later"},
      {"messagebox_wide_folder_short", 3, kShort, "Continue", "Cancel", ""},
      {"messagebox_wide_folder_long", 3, kLong, "Continue", "", "Exit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shot);
    MessageBoxParams params;
    params.title = "Not enough space";
    params.icon = kBoxIconDiskFull;
    params.content = c.content;
    params.primary_text = c.primary;
    params.second_text = c.second;
    params.gray_text = c.gray;
    params.show_close = true;
    params.style = c.style;
    params.folder = "/home/user/Downloads";
    params.file_name = "setup.bin";
    CMessageBoxWnd box(params);
    ASSERT_TRUE(box.Create(0, "", WS_POPUP, 0));
    EXPECT_EQ(box.GetPaintManager().GetRoundCorner().cx, 16);
    EXPECT_EQ(Place(box, "lab_icon"), (RECT{24, 20, 72, 68}));
    EXPECT_EQ(box.FindControl("lab_icon")->GetBkImage(), "diskFull.png");
    EXPECT_EQ(Place(box, "lbl_title"), (RECT{88, 24, 452, 50}));
    // Wide styles keep the close button hidden even with show_close set.
    EXPECT_FALSE(Visible(box, "btn_close"));

    CControlUI* content = box.FindControl("edit_content");
    // The expected text height is rebuilt from the font: one line is the height of "Ag" plus 5,
    // and the line count is the unwrapped text width over the 364-pixel column (452 - 88), rounded
    // up, plus one. For example, a 700-pixel text gives (700 + 363) / 364 + 1 = 3 lines.
    TextStyle style = content->MakeTextStyle(0);
    style.wordbreak = false;
    int line = MeasureText("Ag", style).cy + 5;
    int lines = (TextWidth(box, "edit_content") + 363) / 364 + 1;
    // The text area never drops below 50 pixels: with 21-pixel lines, two lines would give 42,
    // which becomes 50.
    int bottom = 54 + std::max(50, line * lines);
    EXPECT_EQ(Place(box, "edit_content"), (RECT{88, 54, 452, bottom}));

    // The buttons' row sits 24 below the text. In style 3 the folder row comes in between and
    // pushes the buttons down to 50 below the text.
    int row = bottom + 24;
    EXPECT_EQ(Visible(box, "edit_path"), c.style == 3);
    if (c.style == 3) {
      // The folder row is 32 high, starting 2 below the text. The path edit is inset by 1 inside
      // it, and a one-pixel divider at 420 separates it from the 24-pixel browse button.
      EXPECT_EQ(Place(box, "lbl_folder_bk"), (RECT{88, bottom + 2, 452, bottom + 34}));
      EXPECT_EQ(Place(box, "edit_path"), (RECT{89, bottom + 3, 420, bottom + 33}));
      EXPECT_EQ(Place(box, "line_browse"), (RECT{420, bottom + 2, 421, bottom + 34}));
      EXPECT_EQ(Place(box, "btn_browse"), (RECT{423, bottom + 6, 447, bottom + 30}));
      // The shown path joins folder and file name with a slash, because this folder has no
      // trailing one.
      EXPECT_EQ(box.FindControl("edit_path")->GetText(), "/home/user/Downloads/setup.bin");
      row = bottom + 50;
    }
    // Right to left: primary, second, grey, each as wide as its text asks.
    int right = 452;
    // Each visible button's right edge is 12 left of the previous button's left edge. Its width is
    // its text plus 40 for the primary button or plus 30 for the others, with 80 as the minimum. A
    // hidden button leaves no gap.
    for (auto [name, pad] : {std::pair{"btn_ok", 40}, {"btn_cancel", 30}, {"btn_gray", 30}}) {
      if (!Visible(box, name))
        continue;
      RECT r = Place(box, name);
      EXPECT_EQ(r.right, right) << name;
      EXPECT_EQ(r.width(), std::max(80, TextWidth(box, name) + pad)) << name;
      EXPECT_EQ(r.top, row) << name;
      right = r.left - 12;
    }
    // An empty label hides its button.
    EXPECT_EQ(Visible(box, "btn_cancel"), *c.second != 0);
    EXPECT_EQ(Visible(box, "btn_gray"), *c.gray != 0);
    EXPECT_EQ(box.GetClientRect().width(), 476);
    // The box is always 476 wide. Its height is 44 below the buttons' row, with 153 as the
    // minimum.
    EXPECT_EQ(box.GetClientRect().height(), std::max(153, row + 44));
    ExpectNothingClipped(box, kAllControls);
    SaveShot(box, c.shot);
  }
}

TEST_F(MessageBoxTest, NarrowStylesStackTheButtonsUnderTheText) {
  struct Case {
    const char* shot;
    int style;
    int icon;
    const char* content;
    bool close_shown;
  } cases[] = {
      {"messagebox_narrow_warning_short", 0, kBoxIconWarning, kShort, true},
      {"messagebox_narrow_success_long", 0, kBoxIconSuccess, kLong, true},
      {"messagebox_narrow_no_icon", 0, kBoxIconNone, kShort, false},
      {"messagebox_narrow_link", 1, kBoxIconWarning, kLong, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shot);
    MessageBoxParams params;
    params.title =
        c.icon == kBoxIconNone ? "Do you really want to stop the installation now?" : "Warning";
    params.icon = c.icon;
    params.content = c.content;
    params.primary_text = "Continue";
    params.second_text = "Exit";
    params.show_close = true;
    params.style = c.style;
    CMessageBoxWnd box(params);
    ASSERT_TRUE(box.Create(0, "", WS_POPUP, 0));
    // Narrow boxes are 248 wide, with a 200-pixel column starting at 24.
    EXPECT_EQ(box.GetClientRect().width(), 248);
    EXPECT_EQ(Visible(box, "btn_close"), c.close_shown);
    EXPECT_EQ(Visible(box, "lab_icon"), c.icon != kBoxIconNone);
    int content_top = 84;
    // Without an icon, the title spans the full width from 40 down and wraps when long. The text
    // then starts at 144 instead of 84.
    if (c.icon == kBoxIconNone) {
      RECT title = Place(box, "lbl_title");
      EXPECT_EQ(title.left, 0);
      EXPECT_EQ(title.top, 40);
      EXPECT_EQ(title.width(), 248);
      EXPECT_GT(title.height(), 40 + 20) << "a long title wraps";
      content_top = 144;
    }
    CControlUI* content = box.FindControl("edit_content");
    RECT text = Place(box, "edit_content");
    EXPECT_EQ(text.left, 24);
    EXPECT_EQ(text.top, content_top);
    EXPECT_EQ(text.width(), 200);
    // The text height is measured at the column's 200-pixel width, with 100 as the minimum.
    EXPECT_EQ(text.height(), std::max(100, content->MeasureTextSize(200).cy));

    RECT ok = Place(box, "btn_ok");
    EXPECT_EQ(ok.left, 24);
    EXPECT_EQ(ok.width(), 200);
    EXPECT_GE(ok.top, text.bottom);
    RECT second = Place(box, "btn_cancel");
    // Style 1 draws the second button as a link: it starts at 10 and is only as wide as its text
    // plus 20.
    if (c.style == 1) {
      EXPECT_EQ(second.left, 10);
      EXPECT_EQ(second.width(), TextWidth(box, "btn_cancel") + 20);
      EXPECT_GE(second.top, ok.bottom);
    } else {
      EXPECT_EQ(second.left, 24);
      EXPECT_EQ(second.width(), 200);
      EXPECT_GE(second.top, ok.bottom);
    }
    // In style 1 only the primary button sets the bottom. The box ends 32 below it and is at least
    // 248 high.
    int bottom = std::max(ok.bottom, c.style == 1 ? ok.bottom : second.bottom);
    EXPECT_EQ(box.GetClientRect().height(), std::max(248, bottom + 32));
    ExpectNothingClipped(box, kAllControls);
    SaveShot(box, c.shot);
  }
}

TEST_F(MessageBoxTest, EachButtonClosesWithItsCode) {
  struct Case {
    const char* button;
    int result;
  } cases[] = {{"btn_ok", 1}, {"btn_cancel", 2}, {"btn_gray", 7}, {"btn_close", 8}};
  for (const Case& c : cases) {
    MessageBoxParams params;
    params.content = kShort;
    params.primary_text = "OK";
    params.second_text = "Cancel";
    params.gray_text = "Later";
    params.show_close = true;
    params.style = c.result == 8 ? 0 : 2;  // the close button shows in narrow boxes only
    CMessageBoxWnd box(params);
    ASSERT_TRUE(box.Create(0, "", WS_POPUP, 0));
    // The click runs inside the box's modal loop, and the loop's end code is returned. Afterwards
    // the box is no longer alive.
    EXPECT_EQ(RunModalWith(box, [&] { Click(box, c.button); }), c.result) << c.button;
    EXPECT_FALSE(box.IsAlive());
  }
}

TEST_F(MessageBoxTest, SystemCloseGivesZeroAndEscapeDoesNothing) {
  MessageBoxParams params;
  params.content = kShort;
  params.primary_text = "OK";
  CMessageBoxWnd box(params);
  ASSERT_TRUE(box.Create(0, "", WS_POPUP, 0));
  bool alive_after_escape = false;
  int result = RunModalWith(box, [&] {
    // Escape is ignored, so the box is still alive when the system close ends it with
    // kBoxClosedBySystem.
    OffscreenWindowOf(&box)->KeyDown(VK_ESCAPE);
    alive_after_escape = box.IsAlive();
    OffscreenWindowOf(&box)->SystemClose();
  });
  EXPECT_TRUE(alive_after_escape);
  EXPECT_EQ(result, kBoxClosedBySystem);
}

TEST_F(MessageBoxTest, TheKeyboardAloneAnswersABox) {
  MessageBoxParams params;
  params.content = kShort;
  params.primary_text = "OK";
  params.second_text = "Cancel";
  params.style = 2;
  CMessageBoxWnd box(params);
  ASSERT_TRUE(box.Create(0, "", WS_POPUP, 0));
  bool open_after_enter = false;
  std::vector<std::string> visited;
  int result = RunModalWith(box, [&] {
    OffscreenWindow* screen = OffscreenWindowOf(&box);
    // Nothing focused yet: Enter is the box's default key, which does nothing.
    screen->KeyDown(VK_RETURN);
    open_after_enter = box.IsAlive();
    // The first Tab lands on the leftmost button (cancel), the second Tab on OK, and Shift+Tab
    // goes back to cancel. The final Enter presses cancel, so the result is 2.
    for (LPARAM shift : {LPARAM{0}, LPARAM{0}, KEYDATA_SHIFT}) {
      screen->KeyDown(VK_TAB, shift);
      visited.push_back(box.GetPaintManager().GetFocus()->GetName());
    }
    SaveShot(box, "message_box_keyboard");
    screen->KeyDown(VK_RETURN);
  });
  EXPECT_TRUE(open_after_enter);
  // The buttons' row, read from the left.
  EXPECT_EQ(visited, (std::vector<std::string>{"btn_cancel", "btn_ok", "btn_cancel"}));
  EXPECT_EQ(result, 2);
}

TEST_F(MessageBoxTest, BrowseReplacesTheFolderOnlyWhenOneIsChosen) {
  std::vector<std::string> received;
  MessageBoxParams params;
  params.content = kShort;
  params.primary_text = "OK";
  params.style = 3;
  params.folder = "/home/user/Downloads/";
  params.file_name = "setup.bin";
  params.on_browse = [&](const std::string& folder) { received.push_back(folder); };
  CMessageBoxWnd box(params);
  ASSERT_TRUE(box.Create(0, "", WS_POPUP, 0));
  CControlUI* path = box.FindControl("edit_path");

  // An empty answer from the folder dialog counts as no choice: the path stays as it was and
  // on_browse is not called.
  backend_->SetFolderAnswer("");
  Click(box, "btn_browse");
  EXPECT_EQ(path->GetText(), "/home/user/Downloads/setup.bin");
  EXPECT_TRUE(received.empty());

  // A chosen folder gains a trailing slash. It is then joined with the file name, passed to
  // on_browse and stored in the box's params.
  backend_->SetFolderAnswer("/mnt/data");
  Click(box, "btn_browse");
  EXPECT_EQ(path->GetText(), "/mnt/data/setup.bin");
  EXPECT_EQ(received, std::vector<std::string>{"/mnt/data/"});
  EXPECT_EQ(box.params().folder, "/mnt/data/");
}

TEST_F(MessageBoxTest, RunMessageBoxTitlesByIconAndHoldsTheOwner) {
  OwnerWnd owner;
  ASSERT_TRUE(owner.Create(0, "", WS_POPUP, 0, 100, 100));
  owner.ShowWindow(true, true);
  struct Case {
    int icon;
    const char* title;
  } cases[] = {{0, "Reminder"}, {1, "Warning"}, {2, "Error"}, {3, ""}, {4, ""}};
  for (const Case& c : cases) {
    MessageBoxParams params;
    params.icon = c.icon;
    params.content = kShort;
    params.primary_text = "OK";
    std::string title;
    bool owner_enabled = true;
    // The posted task runs inside RunMessageBox's modal loop. It finds the open box by its window
    // class, reads its title and the owner's state, and closes it with kBoxPrimary.
    PostToUiThread([&] {
      owner_enabled = owner.IsWindowEnabled();
      auto* box = dynamic_cast<CMessageBoxWnd*>(
          CWindowWnd::FromHandle(FindWindow("qel_messagebox", nullptr)));
      ASSERT_NE(box, nullptr);
      title = box->FindControl("lbl_title")->GetText();
      box->CloseWithCode(kBoxPrimary);
    });
    EXPECT_EQ(RunMessageBox(owner.GetHWND(), language_, params, false), kBoxPrimary);
    EXPECT_EQ(title, c.title) << c.icon;
    // The owner is disabled while the box runs and enabled again once RunMessageBox returns.
    EXPECT_FALSE(owner_enabled);
    EXPECT_TRUE(owner.IsWindowEnabled());
  }
}
