/*
 * Builds the general message box from its MessageBoxParams. InitWindow first fills the title,
 * text, button captions and icon, then picks the wide or narrow layout; the layout measures the
 * texts just set, so this order matters. A button click closes the box with its MessageBoxResult.
 * The browse button instead picks a folder, rewrites the path field and passes the folder to the
 * caller's on_browse.
 */
#include "ui/message_box_wnd.h"

#include "foundation/path.h"

CMessageBoxWnd::CMessageBoxWnd(MessageBoxParams params)
    : CDialogWnd("messagebox.xml", "qel_messagebox"), params_(std::move(params)) {}

// kBoxIconNone and unknown kinds give an empty name, and FillControls then hides the icon.
std::string MessageBoxIconFile(int icon) {
  switch (icon) {
    case kBoxIconSuccess:
      return "success.png";
    case kBoxIconWarning:
    case kBoxIconWarning2:
      return "warn.png";
    case kBoxIconDiskFull:
      return "diskFull.png";
    default:
      return {};
  }
}

void CMessageBoxWnd::InitWindow() {
  FillControls();
  if (IsWide())
    LayoutWide();
  else
    LayoutNarrow();
}

void CMessageBoxWnd::FillControls() {
  SetControlText("lbl_title", params_.title);
  SetControlText("edit_content", params_.content);
  SetControlText("btn_ok", params_.primary_text);
  SetControlText("btn_cancel", params_.second_text);
  SetControlText("btn_gray", params_.gray_text);
  // An empty caption hides its button, and both layouts skip hidden buttons.
  SetControlVisible("btn_ok", !params_.primary_text.empty());
  SetControlVisible("btn_cancel", !params_.second_text.empty());
  SetControlVisible("btn_gray", !params_.gray_text.empty());
  std::string icon = MessageBoxIconFile(params_.icon);
  if (CControlUI* control = FindControl("lab_icon")) {
    control->SetBkImage(icon);
    control->SetVisible(!icon.empty());
  }
}

void CMessageBoxWnd::OnClick(TNotifyUI& msg) {
  const std::string& name = msg.pSender->GetName();
  if (name == "btn_ok")
    CloseWithCode(kBoxPrimary);
  else if (name == "btn_cancel")
    CloseWithCode(kBoxSecond);
  else if (name == "btn_gray")
    CloseWithCode(kBoxGray);
  else if (name == "btn_close")
    CloseWithCode(kBoxCloseButton);
  else if (name == "btn_browse")
    OnBrowse();
}

std::string CMessageBoxWnd::PathText() const {
  return WithTrailingSlash(params_.folder) + params_.file_name;
}

void CMessageBoxWnd::OnBrowse() {
  std::string chosen = BrowseForFolder(GetHWND(), params_.title);
  // A cancelled browse returns empty and leaves the folder and the field unchanged.
  if (chosen.empty())
    return;
  // The stored folder, which on_browse receives, ends in a slash only when a file name follows it.
  // PathText adds the slash for display either way.
  params_.folder = params_.file_name.empty() ? chosen : WithTrailingSlash(chosen);
  SetControlText("edit_path", PathText());
  if (params_.on_browse)
    params_.on_browse(params_.folder);
}

void CMessageBoxWnd::StyleTextButton(const char* name) {
  if (CButtonUI* button = MakeTextButton(name)) {
    button->SetTextColor(0xFF007BFF);
    button->SetHotTextColor(0xFF006BDE);
    button->SetPushedTextColor(0xFF005CBE);
    button->SetDisabledTextColor(0xFFE2E2E2);
  }
}

void CMessageBoxWnd::StyleGrayButton(const char* name) {
  if (CButtonUI* button = MakeTextButton(name)) {
    button->SetPushedBkColor(0x10000000);
    button->SetTextColor(0xFFD1D1D1);
  }
}

void CMessageBoxWnd::StyleLinkButton(const char* name) {
  if (CButtonUI* button = MakeTextButton(name)) {
    button->SetTextColor(0xFF999999);
    button->SetHotTextColor(0xFF666666);
    button->SetPushedTextColor(0xFF666666);
    button->SetTextAlign(TextAlign::kLeft);
    button->SetCursor(CursorKind::kHand);
  }
}
