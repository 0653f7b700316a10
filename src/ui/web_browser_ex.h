// The control of the web panels (the progress page's banner and the start
// page's licence panel): a web view over the control's place, shown while
// the control and all its parents are, and the page bridge its pages use
// to have the user's browser open an address.
#ifndef QEL_UI_WEB_BROWSER_EX_H_
#define QEL_UI_WEB_BROWSER_EX_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/control.h"
#include "toolkit/web_view.h"
#include "ui/bridge_reply.h"

class CWebBrowserExUI;

// What the browser's owner hears of its loads (UI thread).
class IWebBrowserEventHandler {
 public:
  virtual ~IWebBrowserEventHandler() = default;
  virtual void NavigateError(CWebBrowserExUI* browser, const std::string& url) = 0;
  virtual void DocumentComplete(CWebBrowserExUI* browser, const std::string& url) = 0;
};

// How the page is hosted: the banner keeps the browser's context menu
// shut, the licence panel lets it open. Neither shows scroll bars.
struct WebHostSettings {
  bool context_menu = true;
  bool scroll_bars = false;
};
inline constexpr WebHostSettings kBannerHost{false, false};
inline constexpr WebHostSettings kLicenseHost{true, false};

class CWebBrowserExUI : public CControlUI, private WebViewEvents {
 public:
  CWebBrowserExUI();
  ~CWebBrowserExUI() override;

  std::string_view GetClass() const override { return "WebBrowserExUI"; }
  // The name the markup and interface queries use.
  static constexpr std::string_view kInterface = "WebBrowserEx";
  void DoInit() override;
  void SetItemRect(const RECT& rect) override;
  void SetVisible(bool visible) override;

  void SetEventHandler(IWebBrowserEventHandler* handler) { handler_ = handler; }
  void SetHostSettings(const WebHostSettings& settings);
  // Controls the window paints over the view's place (by name): wherever
  // one is shown, the view leaves a hole so that it is seen and clicked.
  // The holes follow the controls' places and visibility.
  void SetCoveringControls(std::vector<std::string> names);
  // How the bridge and refused links reach the user's browser.
  void SetOpener(UrlOpener opener) { opener_ = std::move(opener); }
  // Seconds since 1970 for the bridge's time parameter (tests fix it).
  void SetClock(std::function<int64_t()> now) { now_ = std::move(now); }

  // Sets the home address and user data and navigates home. Any thread.
  void LoadPage(const std::string& url, const std::string& user_data);
  void SetHomePage(const std::string& url) { home_ = url; }
  const std::string& GetHomePage() const { return home_; }
  // Any thread.
  void Navigate(const std::string& url);
  void NavigateHomePage() { Navigate(home_); }
  void Refresh();
  // The address last navigated to.
  const std::string& url() const { return url_; }
  // Calls the page's global function `name` with one string argument.
  void CallFunction(const std::string& name, const std::string& argument, WebView::CallDone done);

  // The web view; null before the control is in a window.
  WebView* view() const { return view_.get(); }

 private:
  // WebViewEvents.
  void OnLoadFinished(const std::string& url) override;
  void OnLoadFailed(const std::string& url, const std::string& error) override;
  bool OnNavigationRequest(const std::string& url, bool link_click) override;
  void OnNavigationRefused(const std::string& url, bool link_click) override;
  std::string OnScriptMessage(const std::string& name, const std::string& text) override;
  bool OnContextMenu() override;

  // The view follows the control: its place, and shown only while the
  // control and every parent are visible.
  void SyncView();
  std::vector<RECT> Holes() const;

  std::unique_ptr<WebView> view_;
  IWebBrowserEventHandler* handler_ = nullptr;
  WebHostSettings settings_;
  UrlOpener opener_;
  std::function<int64_t()> now_;
  std::string home_;
  std::string url_;
  std::vector<std::string> covering_;
};

// Lets the embedded browser use TLS 1.1 and 1.2: the user's
// "SecureProtocols" setting gets both bits when it has neither. True when
// it was changed; it is never set back.
bool EnableModernTls();

#endif  // QEL_UI_WEB_BROWSER_EX_H_
