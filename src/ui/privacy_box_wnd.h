// The consent box for the privacy policy and the licence: a title, a text
// with the two documents as links, and agree / do not agree.
#ifndef QEL_UI_PRIVACY_BOX_WND_H_
#define QEL_UI_PRIVACY_BOX_WND_H_

#include <functional>
#include <string>

#include "config/language_table.h"
#include "ui/dialog_analytics.h"
#include "ui/dialog_wnd.h"

enum PrivacyBoxResult : int {
  kPrivacyAgree = 1,
  kPrivacyNotAgree = 2,
};

struct PrivacyBoxLinks {
  std::string privacy_url;
  std::string eula_url;
  // Opens an address in the user's browser.
  std::function<void(const std::string&)> open_url;
};

class CPrivacyBoxWnd : public CDialogWnd {
 public:
  CPrivacyBoxWnd(LanguageTable& language, DialogAnalytics& analytics, PrivacyBoxLinks links);

  void InitWindow() override;
  void OnClick(TNotifyUI& msg) override;

 private:
  void FillTexts();
  void Layout();
  // Places the three parts of the link line at `y`.
  void LayoutLinkLine(int y);
  int LayoutButtons(int y);
  void OpenLink(const std::string& url);

  LanguageTable& language_;
  DialogAnalytics& analytics_;
  PrivacyBoxLinks links_;
};

#endif  // QEL_UI_PRIVACY_BOX_WND_H_
