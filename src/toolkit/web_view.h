// A web page shown over a control: the native child a window makes for
// NativeChildKind::kWebView. The page talks to its owner through a small
// script bridge: `window.external` offers exactly HVClientFunction(text)
// and HVClientLabel(text), each returning a Promise of the owner's reply.
// Only http and https pages (and about:blank) load in the view; anything
// else, and a link to another site, is refused here and handed to the
// owner. Everything runs on the UI thread.
#ifndef QEL_TOOLKIT_WEB_VIEW_H_
#define QEL_TOOLKIT_WEB_VIEW_H_

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "toolkit/native_child.h"

// What a web view reports to its owner. `link_click`: the user's click
// started the navigation (on a link, or through a script the click ran).
class WebViewEvents {
 public:
  virtual ~WebViewEvents() = default;
  // The main document finished loading, well or not: a failure is
  // reported first by OnLoadFailed (an HTTP answer of 400 or more counts
  // as one). A load replaced by a newer one reports nothing.
  virtual void OnLoadFinished(const std::string& url) = 0;
  virtual void OnLoadFailed(const std::string& url, const std::string& error) = 0;
  // A navigation the view's rules let into the view; false refuses it.
  virtual bool OnNavigationRequest(const std::string& url, bool link_click) = 0;
  // A navigation the view's rules keep out (another scheme, a link to
  // another site, a new window); the owner may open it elsewhere.
  virtual void OnNavigationRefused(const std::string& url, bool link_click) = 0;
  // A page's call of window.external.`name`(`text`); the result is the
  // text its Promise resolves to.
  virtual std::string OnScriptMessage(const std::string& name, const std::string& text) = 0;
  // Whether the browser's own context menu may open.
  virtual bool OnContextMenu() = 0;
};

class WebView : public NativeChild {
 public:
  // The result of a page function called from here: its value as text, or
  // the script error's message when `ok` is false.
  using CallDone = std::function<void(bool ok, const std::string& text)>;

  NativeChildKind kind() const override { return NativeChildKind::kWebView; }
  // Text widget calls mean nothing to a page.
  void SetText(const std::string&) override {}
  std::string GetText() const override { return {}; }
  void SetReadOnly(bool) override {}
  void SetStyle(const FontSpec&, uint32_t, uint32_t) override {}

  void SetEvents(WebViewEvents* events) { events_ = events; }
  // Scroll bars of the page (the page still scrolls by wheel without them).
  virtual void SetScrollBars(bool shown) = 0;
  // Starts loading `url`. One the rules refuse loads nothing and ends as a
  // failed load.
  virtual void Load(const std::string& url) = 0;
  virtual void Reload() = 0;
  // The address last asked for, or the page's own after it moved on.
  virtual std::string url() const = 0;
  // Calls the page's global function `name` (an identifier) with one
  // string argument; `done` runs later, unless the view is gone by then.
  virtual void CallFunction(const std::string& name,
                            const std::string& argument,
                            CallDone done) = 0;

 protected:
  WebViewEvents* events_ = nullptr;
};

// The view's rules, shared by every backend.
// http, https (any case) and about:blank.
bool WebViewMayLoad(std::string_view url);
// The host of an http or https address, lower case; "" for others.
std::string WebHostOf(std::string_view url);
// Whether a link from the page at `from` to `to` stays on its site (the
// same host; about:blank and pages without a host have no site to keep).
bool LinkStaysOnSite(std::string_view from, std::string_view to);
// Whether a navigation from the page at `current` to `url` loads in the
// view: an address it may load, and for a link one on the same site.
bool WebViewKeeps(std::string_view current, std::string_view url, bool link_click);
// A JavaScript identifier (letters, digits, "_" and "$", not a digit first).
bool IsScriptIdentifier(std::string_view name);

// The web view behind a native child of kind kWebView; null for others.
std::unique_ptr<WebView> AsWebView(std::unique_ptr<NativeChild> child);

#endif  // QEL_TOOLKIT_WEB_VIEW_H_
