/*
 * Shows the privacy consent box. InitWindow reports the view, fills every text from the language
 * table and lays out, from top to bottom, the title, the wrapped content, a link line with the
 * privacy and EULA buttons, an optional tail text and the agree and not-agree buttons. Agree and
 * not-agree close the box with kPrivacyAgree or kPrivacyNotAgree. The link buttons open the URLs
 * from PrivacyBoxLinks through its open_url callback, and every click is reported through
 * DialogAnalytics.
 */
#include "ui/privacy_box_wnd.h"

#include <algorithm>

namespace {

constexpr int kWidth = 430;
constexpr int kLeft = 32;
constexpr int kTextWidth = 382;
constexpr int kLineHeight = 20;
constexpr uint32_t kTextColor = 0xFF3C3C3C;

// The line count is the number of whole 382-pixel lines plus one. A width of 700 gives 2 lines (40
// pixels), and a width of 0 still gives 1 line.
int LineCount(int width) {
  return width / kTextWidth + 1;
}

}  // namespace

CPrivacyBoxWnd::CPrivacyBoxWnd(LanguageTable& language,
                               DialogAnalytics& analytics,
                               PrivacyBoxLinks links)
    : CDialogWnd("privacybox.xml", "qel_privacybox"),
      language_(language),
      analytics_(analytics),
      links_(std::move(links)) {}

void CPrivacyBoxWnd::InitWindow() {
  analytics_.ReportEvent("pop_view", "page", "Privacy_Policy");
  FillTexts();
  Layout();
}

void CPrivacyBoxWnd::FillTexts() {
  SetControlText("lbl_title", language_.GetLangText("privacy_wnd_title"));
  SetControlText("lbl_content", language_.GetLangText("privacy_wnd_tip"));
  SetControlText("box_btn_privacy", language_.GetLangText("privacy_wnd_privacy"));
  SetControlText("box_lbl_and", language_.GetLangText("privacy_wnd_and"));
  SetControlText("box_btn_eula", language_.GetLangText("privacy_wnd_eula"));
  SetControlText("box_lbl_tail", language_.GetLangText("privacy_wnd_tip_tail"));
  SetControlText("btn_agree_install", language_.GetLangText("privacy_wnd_agree_install"));
  SetControlText("btn_not_agree", language_.GetLangText("privacy_wnd_not_agree"));
  for (const char* name : {"lbl_title", "lbl_content", "box_lbl_and", "box_lbl_tail"})
    SetControlTextColor(name, kTextColor);
}

void CPrivacyBoxWnd::Layout() {
  GetPaintManager().SetRoundCorner(12, 12);
  if (CControlUI* title = FindControl("lbl_title")) {
    title->SetFont(4);
    title->SetTextAlign(TextAlign::kLeft);
  }
  PlaceControl("lbl_title", kLeft, 22, kTextWidth, 26);

  if (CControlUI* content = FindControl("lbl_content"))
    content->SetTextAlign(TextAlign::kLeft);
  // The content starts at y 52 and gets 20 pixels per estimated line. The link line follows
  // directly below it.
  int content_height = kLineHeight * LineCount(ControlTextSize("lbl_content").cx);
  PlaceControl("lbl_content", kLeft, 52, kTextWidth, content_height);
  int link_y = 52 + content_height;
  LayoutLinkLine(link_y);

  int tail_width = ControlTextSize("box_lbl_tail").cx;
  int tail_height = 0;
  // An empty tail is hidden and adds no height, so the buttons then sit 24 pixels below the link
  // line.
  SetControlVisible("box_lbl_tail", tail_width > 0);
  if (tail_width > 0) {
    tail_height = kLineHeight * LineCount(tail_width);
    if (CControlUI* tail = FindControl("box_lbl_tail")) {
      tail->SetWordBreak(true);
      tail->SetTextAlign(TextAlign::kLeft);
    }
    // The tail starts one 20-pixel line below the link line's top.
    PlaceControl("box_lbl_tail", kLeft, link_y + kLineHeight, kTextWidth, tail_height);
  }
  int row_y = LayoutButtons(link_y + kLineHeight + tail_height + 24);
  // 46 pixels stay below the top of the button row. The box is never shorter than 166.
  ResizeDialog(kWidth, std::max(166, row_y + 46));
}

void CPrivacyBoxWnd::LayoutLinkLine(int y) {
  int x = kLeft;
  for (const char* name : {"box_btn_privacy", "box_lbl_and", "box_btn_eula"}) {
    // The link line's pieces are placed left to right, each 2 pixels wider than its text with
    // 5-pixel gaps between them. They never wrap.
    int width = ControlTextSize(name).cx + 2;
    PlaceControl(name, x, y, width, kLineHeight);
    x += width + 5;
  }
}

int CPrivacyBoxWnd::LayoutButtons(int y) {
  int agree_width = std::max(80, ControlTextSize("btn_agree_install").cx + 26);
  // Agree's right edge is fixed at 414, and its width is at least 80. Not-agree goes to its left,
  // and its x is clamped at 0 when both texts are long.
  PlaceControl("btn_agree_install", 414 - agree_width, y, agree_width, 26);
  int not_width = std::max(80, ControlTextSize("btn_not_agree").cx + 20);
  PlaceControl("btn_not_agree", std::max(0, 416 - not_width - agree_width), y, not_width, 26);
  if (CButtonUI* button = MakeTextButton("btn_not_agree")) {
    button->SetHotBkColor(0);
    button->SetPushedBkColor(0x10000000);
    button->SetTextColor(0xFFD1D1D1);
    button->SetHotTextColor(0xFF666666);
  }
  return y;
}

void CPrivacyBoxWnd::OnClick(TNotifyUI& msg) {
  const std::string& name = msg.pSender->GetName();
  if (name == "btn_agree_install") {
    analytics_.ReportClick("privacy_policy", "agree");
    CloseWithCode(kPrivacyAgree);
  } else if (name == "btn_not_agree") {
    analytics_.ReportClick("privacy_policy", "disagree");
    CloseWithCode(kPrivacyNotAgree);
  } else if (name == "box_btn_privacy") {
    analytics_.ReportClick("privacy_policy", "privacy_policy");
    OpenLink(links_.privacy_url);
  } else if (name == "box_btn_eula") {
    analytics_.ReportClick("privacy_policy", "eula");
    OpenLink(links_.eula_url);
  }
}

void CPrivacyBoxWnd::OpenLink(const std::string& url) {
  // A missing URL or a missing callback makes the click do nothing beyond its report.
  if (!url.empty() && links_.open_url)
    links_.open_url(url);
}
