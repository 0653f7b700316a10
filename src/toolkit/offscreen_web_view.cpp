/*
 * The offscreen web view records loads and page calls. It forwards the page events that tests fire
 * to the events object, and drops them when there is none.
 */
#include "toolkit/offscreen_web_view.h"

void OffscreenWebView::Load(const std::string& url) {
  loads_.push_back(url);
}

void OffscreenWebView::CallFunction(const std::string& name,
                                    const std::string& argument,
                                    CallDone done) {
  // Calls and their callbacks are queued in the same order, so AnswerCall completes them first in,
  // first out.
  calls_.push_back(Call{name, argument});
  waiting_.push_back(std::move(done));
}

void OffscreenWebView::FinishLoad(const std::string& url) {
  if (events_)
    events_->OnLoadFinished(url.empty() ? this->url() : url);
}

// A failed load reports the failure first and then a finish for the same address.
void OffscreenWebView::FailLoad(const std::string& error, const std::string& url) {
  std::string address = url.empty() ? this->url() : url;
  if (events_)
    events_->OnLoadFailed(address, error);
  if (events_)
    events_->OnLoadFinished(address);
}

bool OffscreenWebView::Navigate(const std::string& url, bool link_click) {
  if (!events_)
    return false;
  // First WebViewKeeps decides whether the view may keep the address at all, and a refusal is
  // reported. Then the events object may veto. Only an accepted address is recorded as a load and
  // becomes url().
  if (!WebViewKeeps(this->url(), url, link_click)) {
    events_->OnNavigationRefused(url, link_click);
    return false;
  }
  if (!events_->OnNavigationRequest(url, link_click))
    return false;
  loads_.push_back(url);
  return true;
}

std::string OffscreenWebView::SendScriptMessage(const std::string& name, const std::string& text) {
  return events_ ? events_->OnScriptMessage(name, text) : std::string();
}

bool OffscreenWebView::ContextMenuAllowed() {
  return events_ && events_->OnContextMenu();
}

bool OffscreenWebView::AnswerCall(bool ok, const std::string& text) {
  if (waiting_.empty())
    return false;
  // The callback leaves the queue before it runs, so a call it starts is queued behind the rest
  // and this one is not answered twice.
  CallDone done = std::move(waiting_.front());
  waiting_.pop_front();
  if (done)
    done(ok, text);
  return true;
}
