/*
 * Hosts a native web view inside a layout control. DoInit creates the view once the control has a
 * manager, and SyncView keeps the view's bounds, holes and visibility in step with the control's
 * place and its parents' visibility. The WebViewEvents overrides pass loads to the event handler,
 * refused link clicks to the opener and bridge messages to BridgeReply. EnableModernTls stands
 * apart and edits the user's internet settings.
 */
#include "ui/web_browser_ex.h"

#include <algorithm>

#include "foundation/log.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "toolkit/message_loop.h"
#include "toolkit/paint_manager.h"

namespace {

constexpr char kInternetSettings[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
constexpr uint32_t kTls11 = 0x200;
constexpr uint32_t kTls12 = 0x800;

// Whether the control and every parent are visible.
bool ShownInTree(const CControlUI* control) {
  for (; control; control = control->GetParent()) {
    if (!control->IsVisible())
      return false;
  }
  return true;
}

}  // namespace

CWebBrowserExUI::CWebBrowserExUI() : now_(UnixTimeSeconds) {}

CWebBrowserExUI::~CWebBrowserExUI() {
  // Clears the view's event target so that the view cannot call back into a destroyed control.
  if (view_)
    view_->SetEvents(nullptr);
}

void CWebBrowserExUI::DoInit() {
  // Creates the view at most once, and only when the control sits in a window with a manager.
  if (view_ || !manager_)
    return;
  view_ = AsWebView(manager_->CreateNativeChild(NativeChildKind::kWebView));
  if (!view_) {
    LOG_WARN("[WARN] WebBrowserEx, no web view for control=[%s]", name_.c_str());
    return;
  }
  view_->SetEvents(this);
  view_->SetScrollBars(settings_.scroll_bars);
  manager_->WatchLayout(this, [this] { SyncView(); });
  // An address set by Navigate before the view existed is loaded now.
  if (!url_.empty())
    view_->Load(url_);
  SyncView();
}

void CWebBrowserExUI::SetItemRect(const RECT& rect) {
  CControlUI::SetItemRect(rect);
  SyncView();
}

void CWebBrowserExUI::SetVisible(bool visible) {
  CControlUI::SetVisible(visible);
  // Off the UI thread only the control's flag changes; the view catches up on a later sync.
  if (IsUiThread())
    SyncView();
}

void CWebBrowserExUI::SetHostSettings(const WebHostSettings& settings) {
  settings_ = settings;
  if (view_)
    view_->SetScrollBars(settings_.scroll_bars);
}

void CWebBrowserExUI::SetCoveringControls(std::vector<std::string> names) {
  covering_ = std::move(names);
  SyncView();
}

std::vector<RECT> CWebBrowserExUI::Holes() const {
  std::vector<RECT> holes;
  for (const std::string& name : covering_) {
    CControlUI* control = manager_->FindControl(name);
    if (!control || !ShownInTree(control))
      continue;
    const RECT& place = control->GetPos();
    // Clips the covering control's place to this control: a control at (500,0,620,30) over a panel
    // at (0,0,600,400) gives (500,0,600,30). A control outside the panel gives an empty rect,
    // which is skipped.
    RECT hole{std::max(place.left, rect_.left), std::max(place.top, rect_.top),
              std::min(place.right, rect_.right), std::min(place.bottom, rect_.bottom)};
    if (!hole.empty())
      holes.push_back(hole);
  }
  return holes;
}

void CWebBrowserExUI::SyncView() {
  if (!view_)
    return;
  bool shown = manager_ && ShownInTree(this);
  // Bounds and holes are pushed only while the control is shown; a hidden view just gets hidden.
  if (shown) {
    view_->SetBounds(rect_);
    view_->SetHoles(Holes());
  }
  view_->SetVisible(shown);
}

void CWebBrowserExUI::LoadPage(const std::string& url, const std::string& user_data) {
  if (!IsUiThread()) {
    InvokeOnUiThread([&] { LoadPage(url, user_data); });
    return;
  }
  SetHomePage(url);
  SetUserData(user_data);
  NavigateHomePage();
}

void CWebBrowserExUI::Navigate(const std::string& url) {
  if (!IsUiThread()) {
    InvokeOnUiThread([&] { Navigate(url); });
    return;
  }
  url_ = url;
  if (view_)
    view_->Load(url);
}

void CWebBrowserExUI::Refresh() {
  if (view_)
    view_->Reload();
}

void CWebBrowserExUI::CallFunction(const std::string& name,
                                   const std::string& argument,
                                   WebView::CallDone done) {
  if (view_)
    view_->CallFunction(name, argument, std::move(done));
  else if (done)
    done(false, "no page");
}

void CWebBrowserExUI::OnLoadFinished(const std::string& url) {
  LOG_INFO("[INFO] WebBrowserEx, control=[%s] loaded url=[%s]", name_.c_str(), url.c_str());
  if (handler_)
    handler_->DocumentComplete(this, url);
}

void CWebBrowserExUI::OnLoadFailed(const std::string& url, const std::string& error) {
  LOG_WARN("[WARN] WebBrowserEx, control=[%s] failed to load url=[%s]: %s", name_.c_str(),
           url.c_str(), error.c_str());
  if (handler_)
    handler_->NavigateError(this, url);
}

bool CWebBrowserExUI::OnNavigationRequest(const std::string&, bool) {
  return true;
}

void CWebBrowserExUI::OnNavigationRefused(const std::string& url, bool link_click) {
  // A link to another site opens in the user's browser, where the opener's
  // own checks decide; what a script asks for without a click goes nowhere.
  if (link_click && opener_)
    opener_(url);
  else
    LOG_INFO("[INFO] WebBrowserEx, navigation refused url=[%s]", url.c_str());
}

std::string CWebBrowserExUI::OnScriptMessage(const std::string& name, const std::string& text) {
  // Only the page bridge's message name gets an answer, and the time passed is 0 when no clock is
  // set.
  if (name != "HVClientFunction")
    return std::string();
  return BridgeReply(text, now_ ? now_() : 0, opener_);
}

bool CWebBrowserExUI::OnContextMenu() {
  return settings_.context_menu;
}

bool EnableModernTls() {
  RegKey key;
  if (!key.Create(RegRoot::kCurrentUser, kInternetSettings))
    return false;
  // A missing value counts as 0. A value with either bit already set is left as it is, and 0
  // becomes kTls11|kTls12.
  uint32_t protocols = 0;
  if (!key.ReadDword("SecureProtocols", &protocols))
    protocols = 0;
  if (protocols & (kTls11 | kTls12))
    return false;
  return key.WriteDword("SecureProtocols", protocols | kTls11 | kTls12);
}
