// The control of the web panels (the progress page's banner and the start
// page's licence panel): it keeps the address it was sent to and how often
// it was refreshed. No page is drawn; the picture beneath the control shows.
#ifndef QEL_UI_WEB_BROWSER_EX_H_
#define QEL_UI_WEB_BROWSER_EX_H_

#include <string>

#include "toolkit/control.h"

class CWebBrowserExUI : public CControlUI {
 public:
  std::string_view GetClass() const override { return "WebBrowserEx"; }

  void Navigate(const std::string& url) { url_ = url; }
  void Refresh() { ++refreshes_; }
  const std::string& url() const { return url_; }
  int refreshes() const { return refreshes_; }

 private:
  std::string url_;
  int refreshes_ = 0;
};

#endif  // QEL_UI_WEB_BROWSER_EX_H_
