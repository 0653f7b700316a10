/*
 * A modal dialog that asks for an email address before the installation goes on. Clicks close it
 * with a give-up, close or confirmed code. Only Confirm checks the address first: an invalid one
 * shows an error line in place of the tip and keeps the dialog open. A valid one may first pass
 * through the consent hooks before it is stored. Giving focus to the email field again replaces
 * the error with the tip.
 */
#include "ui/redeem_box_wnd.h"

#include "toolkit/edit.h"

CRedeemBoxWnd::CRedeemBoxWnd(LanguageTable& language, std::string content, RedeemBoxHooks hooks)
    : CDialogWnd("redeembox.xml", "qel_redeembox"),
      language_(language),
      content_(std::move(content)),
      hooks_(std::move(hooks)) {}

// Maps the address check to the language item of its error text; a valid address gives an empty
// key.
std::string EmailErrorItem(EmailCheck check) {
  switch (check) {
    case EmailCheck::kEmpty:
      return "please_input_email";
    case EmailCheck::kTooLong:
      return "email_long_than_50";
    case EmailCheck::kMalformed:
      return "please_input_correct_email";
    case EmailCheck::kValid:
      break;
  }
  return {};
}

void CRedeemBoxWnd::InitWindow() {
  SetControlText("lbl_content", content_);
  SetControlText("btn_ok", language_.GetLangText("continue_to_install"));
  SetControlText("btn_cancel", language_.GetLangText("give_up"));
  SetControlText("lbl_tip", language_.GetLangText("redeem_tip"));
  if (auto* edit = FindControl<CEditUI>("edit_email"))
    edit->SetTipValue(language_.GetLangText("email_address"));
  SetControlVisible("lbl_error_tip", false);
}

void CRedeemBoxWnd::Notify(TNotifyUI& msg) {
  if (msg.sType == kNotifySetFocus && msg.pSender && msg.pSender->GetName() == "edit_email")
    ShowTip();
  CDialogWnd::Notify(msg);
}

void CRedeemBoxWnd::OnClick(TNotifyUI& msg) {
  const std::string& name = msg.pSender->GetName();
  if (name == "btn_ok")
    OnConfirm();
  else if (name == "btn_cancel")
    CloseWithCode(kRedeemGiveUp);
  else if (name == "btn_close")
    CloseWithCode(kRedeemClose);
}

void CRedeemBoxWnd::ShowTip() {
  SetControlVisible("lbl_error_tip", false);
  SetControlVisible("lbl_tip", true);
}

void CRedeemBoxWnd::ShowError(const std::string& text) {
  SetControlText("lbl_error_tip", text);
  SetControlVisible("lbl_error_tip", true);
  SetControlVisible("lbl_tip", false);
}

void CRedeemBoxWnd::OnConfirm() {
  std::string address;
  // Prefers the text of the edit's native child when there is one, otherwise the control's own
  // text.
  if (auto* edit = FindControl<CEditUI>("edit_email")) {
    if (NativeChild* native = edit->native())
      address = native->GetText();
    else
      address = edit->GetText();
  }
  EmailCheck check = CheckEmailAddress(address);
  if (check != EmailCheck::kValid) {
    ShowError(language_.GetLangText(EmailErrorItem(check)));
    return;
  }
  // Consent is asked only when a has_consent hook exists and says no. The dialog hides first. A
  // missing ask hook, or any answer but 1, counts as giving up.
  if (hooks_.has_consent && !hooks_.has_consent()) {
    ShowWindow(false, false);
    if (!hooks_.ask_consent || hooks_.ask_consent() != 1) {
      CloseWithCode(kRedeemGiveUp);
      return;
    }
  }
  // The address is kept and handed to the store hook only after the check and any consent have
  // passed.
  email_ = address;
  if (hooks_.store_email)
    hooks_.store_email(address);
  CloseWithCode(kRedeemConfirmed);
}
