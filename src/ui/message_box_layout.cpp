// Placement of the message box's controls for its text and style.
#include <algorithm>

#include "ui/message_box_wnd.h"

namespace {

// Wide boxes are 476 pixels wide. The title and text start at 88, right of the 48-pixel icon at
// 24, and run 364 pixels to 452, which is also the button row's right edge.
constexpr int kWideWidth = 476;
constexpr int kWideTextLeft = 88;
constexpr int kWideTextWidth = 364;
constexpr int kWideRight = 452;
constexpr int kWideButtonGap = 12;
constexpr int kButtonHeight = 32;

// Narrow boxes are 248 wide with a 24-pixel margin on each side, which leaves 200 for the text and
// the stacked buttons.
constexpr int kNarrowWidth = 248;
constexpr int kNarrowLeft = 24;
constexpr int kNarrowTextWidth = 200;
constexpr int kNarrowButtonGap = 8;

}  // namespace

void CMessageBoxWnd::LayoutWide() {
  GetPaintManager().SetRoundCorner(16, 16);
  PlaceControl("lab_icon", 24, 20, 48, 48);
  if (CControlUI* title = FindControl("lbl_title")) {
    title->SetFont(4);
    title->SetTextAlign(TextAlign::kLeft);
  }
  PlaceControl("lbl_title", kWideTextLeft, 24, kWideTextWidth, 26);
  SetControlVisible("btn_close", false);

  int text_width = ControlTextSize("edit_content").cx;
  // Font height and leading, plus the spacing the rich text puts between lines.
  int line_height = 0;
  if (CControlUI* content = FindControl("edit_content")) {
    TextStyle style = content->MakeTextStyle(content->GetTextColor());
    style.wordbreak = false;
    line_height = MeasureText("Ag", style).cy + 5;
  }
  // The line count is the rounded-up number of 364-pixel lines plus one spare line. For example, a
  // text 800 wide gives (800+363)/364 = 3 lines, plus 1 makes 4. With a 22-pixel line that is 88,
  // which is above the 50-pixel minimum.
  int lines = (text_width + kWideTextWidth - 1) / kWideTextWidth + 1;
  int content_height = std::max(50, line_height * lines);
  PlaceControl("edit_content", kWideTextLeft, 54, kWideTextWidth, content_height);
  int bottom = 54 + content_height;

  // In style 3 the folder row takes bottom+2 to bottom+34, so the buttons start at bottom+50
  // instead of bottom+24.
  int row_top = bottom + 24;
  if (params_.style == 3)
    row_top = LayoutFolderRow(bottom) + 16;
  StyleTextButton("btn_cancel");
  StyleGrayButton("btn_gray");
  LayoutWideButtons(row_top);
  // 44 leaves the 32-pixel button row plus a 12-pixel margin. The box is never shorter than 153.
  ResizeDialog(kWideWidth, std::max(153, row_top + 44));
}

int CMessageBoxWnd::LayoutFolderRow(int content_bottom) {
  for (const char* name : {"lbl_folder_bk", "edit_path", "line_browse", "btn_browse"})
    SetControlVisible(name, true);
  PlaceControl("lbl_folder_bk", kWideTextLeft, content_bottom + 2, kWideTextWidth, 32);
  // The edit field, the divider at 420 and the 24-pixel browse button all sit inside the 88 to 452
  // background label.
  PlaceControl("edit_path", 89, content_bottom + 3, 331, 30);
  PlaceControl("line_browse", 420, content_bottom + 2, 1, 32);
  PlaceControl("btn_browse", 423, content_bottom + 6, 24, 24);
  SetControlText("edit_path", PathText());
  // The returned value is the bottom of the 32-high background label.
  return content_bottom + 2 + 32;
}

// Buttons are laid out from the right edge leftwards: ok first, then cancel, then gray. Missing or
// hidden buttons take no space. For example, if ok's text is 50 wide it gets max(80, 90) = 90 at
// 362..452; the next right edge is then 452-102 = 350.
void CMessageBoxWnd::LayoutWideButtons(int top) {
  struct Slot {
    const char* name;
    int padding;
  } slots[] = {{"btn_ok", 40}, {"btn_cancel", 30}, {"btn_gray", 30}};
  int right = kWideRight;
  for (const Slot& slot : slots) {
    CControlUI* button = FindControl(slot.name);
    if (!button || !button->IsVisible())
      continue;
    int width = std::max(80, ControlTextSize(slot.name).cx + slot.padding);
    PlaceControl(slot.name, right - width, top, width, kButtonHeight);
    right -= width + kWideButtonGap;
  }
}

void CMessageBoxWnd::LayoutNarrow() {
  int content_top = 84;
  // Without an icon, the title is centred and wrapped across the window from y 40, and the content
  // moves down from 84 to 144.
  if (params_.icon == kBoxIconNone) {
    if (CControlUI* title = FindControl("lbl_title")) {
      title->SetFont(4);
      title->SetWordBreak(true);
      title->SetTextAlign(TextAlign::kCenter);
      // The label spans the window; the padding wraps its text in 200 pixels.
      title->SetTextPadding(RECT{24, 0, 24, 0});
    }
    int h = ControlTextSize("lbl_title", kNarrowTextWidth).cy;
    PlaceControl("lbl_title", 0, 40, kNarrowWidth, h + 40);
    content_top += 60;
  }
  // The close button appears only when asked for and when an icon is shown.
  SetControlVisible("btn_close", params_.show_close && params_.icon != kBoxIconNone);

  int markup_height = 100;
  if (CControlUI* content = FindControl("edit_content"))
    markup_height = content->GetFixedHeight();
  // The content keeps at least its markup's fixed height, or 100 when the control is missing, and
  // grows to fit its wrapped text.
  int content_height =
      std::max(markup_height, ControlTextSize("edit_content", kNarrowTextWidth).cy);
  PlaceControl("edit_content", kNarrowLeft, content_top, kNarrowTextWidth, content_height);
  int bottom = LayoutNarrowButtons(content_top + content_height);
  // The height is at least 248, so a narrow box is never shorter than it is wide. 32 pixels stay
  // below the last button.
  int height = std::max(248, bottom + 32);
  // LayoutNarrowButtons skipped btn_cancel in style 1. Here it is placed 30 pixels above the box's
  // bottom.
  if (params_.style == 1 && !params_.second_text.empty()) {
    // The second choice becomes a quiet link in the bottom left corner.
    StyleLinkButton("btn_cancel");
    int width = ControlTextSize("btn_cancel").cx + 20;
    PlaceControl("btn_cancel", 10, height - 30, width, 20);
  }
  ResizeDialog(kNarrowWidth, height);
}

// Each visible button is 32 high with 8-pixel gaps. The bottom of the last placed button is
// returned, or `top` when none is placed. For example, from top 200 two buttons go to 208 and 248,
// and 280 is returned.
int CMessageBoxWnd::LayoutNarrowButtons(int top) {
  int y = top + kNarrowButtonGap;
  const char* stacked[] = {"btn_ok", "btn_cancel", "btn_gray"};
  for (const char* name : stacked) {
    if (params_.style == 1 && std::string_view(name) == "btn_cancel")
      continue;
    CControlUI* button = FindControl(name);
    if (!button || !button->IsVisible())
      continue;
    PlaceControl(name, kNarrowLeft, y, kNarrowTextWidth, kButtonHeight);
    y += kButtonHeight + kNarrowButtonGap;
  }
  return y - kNarrowButtonGap;
}
