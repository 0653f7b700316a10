// The retention-offer box: the service's text and an e-mail address field.
// A valid address is handed on once the user has agreed to the terms (the
// privacy box asks when they have not).
#ifndef QEL_UI_REDEEM_BOX_WND_H_
#define QEL_UI_REDEEM_BOX_WND_H_

#include <functional>
#include <string>

#include "config/language_table.h"
#include "ui/dialog_wnd.h"
#include "ui/email_check.h"

enum RedeemBoxResult : int {
  kRedeemConfirmed = 1,
  kRedeemGiveUp = 2,
  kRedeemClose = 8,
};

struct RedeemBoxHooks {
  // The start page's agreement box is checked.
  std::function<bool()> has_consent;
  // Runs the privacy box; its result (1 agreed).
  std::function<int()> ask_consent;
  // Receives the accepted address (the caller applies for the offer with it).
  std::function<void(const std::string&)> store_email;
};

class CRedeemBoxWnd : public CDialogWnd {
 public:
  CRedeemBoxWnd(LanguageTable& language, std::string content, RedeemBoxHooks hooks);

  void InitWindow() override;
  void Notify(TNotifyUI& msg) override;
  void OnClick(TNotifyUI& msg) override;

  // The accepted address; empty until one was accepted.
  const std::string& email() const { return email_; }

 private:
  void OnConfirm();
  void ShowError(const std::string& text);
  void ShowTip();

  LanguageTable& language_;
  std::string content_;
  RedeemBoxHooks hooks_;
  std::string email_;
};

// The language item of an address check's error; empty for a valid one.
std::string EmailErrorItem(EmailCheck check);

#endif  // QEL_UI_REDEEM_BOX_WND_H_
