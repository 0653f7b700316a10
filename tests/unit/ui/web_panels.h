// Shared by the web panel tests: the main window's markup with its web
// panels and nothing of the window behind them, and an owner that records
// what the panels report.
#ifndef QEL_TESTS_UNIT_UI_WEB_PANELS_H_
#define QEL_TESTS_UNIT_UI_WEB_PANELS_H_

#include <strings.h>

#include <string>
#include <vector>

#include "ui/dialog_wnd.h"
#include "ui/web_browser_ex.h"

class PanelWnd : public CDialogWnd {
 public:
  explicit PanelWnd(std::string class_name = "QEL") : CDialogWnd("skin.xml", class_name) {}
  CControlUI* CreateControl(const char* pstrClass) override {
    return strcasecmp(pstrClass, "WebBrowserEx") == 0 ? new CWebBrowserExUI() : nullptr;
  }
  using CDialogWnd::SetControlVisible;
};

// "complete <control> <url>" and "error <control> <url>", in order.
class RecordingHandler : public IWebBrowserEventHandler {
 public:
  void NavigateError(CWebBrowserExUI* browser, const std::string& url) override {
    events.push_back("error " + browser->GetName() + " " + url);
  }
  void DocumentComplete(CWebBrowserExUI* browser, const std::string& url) override {
    events.push_back("complete " + browser->GetName() + " " + url);
  }
  std::vector<std::string> events;
};

#endif  // QEL_TESTS_UNIT_UI_WEB_PANELS_H_
