// The offscreen backend's web view: loads nothing, keeps what it was asked
// (addresses, reloads, page calls, place and visibility) and lets tests
// play the page's part by firing the events a real page would cause.
#ifndef QEL_TOOLKIT_OFFSCREEN_WEB_VIEW_H_
#define QEL_TOOLKIT_OFFSCREEN_WEB_VIEW_H_

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/web_view.h"

class OffscreenWebView : public WebView {
 public:
  struct Call {
    std::string name;
    std::string argument;
  };

  void SetBounds(const RECT& rect) override { bounds_ = rect; }
  void SetVisible(bool visible) override { visible_ = visible; }
  void SetHoles(const std::vector<RECT>& holes) override { holes_ = holes; }
  void Focus() override {}
  void* widget() override { return nullptr; }
  void SetScrollBars(bool shown) override { scroll_bars_ = shown; }
  void Load(const std::string& url) override;
  void Reload() override { ++reloads_; }
  std::string url() const override { return loads_.empty() ? std::string() : loads_.back(); }
  void CallFunction(const std::string& name, const std::string& argument, CallDone done) override;

  // The page's part. A finished or failed load reports the last address
  // asked for unless another is given.
  void FinishLoad(const std::string& url = std::string());
  void FailLoad(const std::string& error, const std::string& url = std::string());
  // A navigation the page starts (a link click or a script); true when it
  // would load in the view.
  bool Navigate(const std::string& url, bool link_click);
  std::string SendScriptMessage(const std::string& name, const std::string& text);
  bool ContextMenuAllowed();
  // Ends the oldest page call still waiting; false when none waits.
  bool AnswerCall(bool ok, const std::string& text);

  const std::vector<std::string>& loads() const { return loads_; }
  const std::vector<Call>& calls() const { return calls_; }
  int reloads() const { return reloads_; }
  const RECT& bounds() const { return bounds_; }
  bool visible() const { return visible_; }
  const std::vector<RECT>& holes() const { return holes_; }
  bool scroll_bars() const { return scroll_bars_; }

 private:
  std::vector<std::string> loads_;
  std::vector<Call> calls_;
  std::deque<CallDone> waiting_;
  int reloads_ = 0;
  RECT bounds_;
  std::vector<RECT> holes_;
  bool visible_ = false;
  bool scroll_bars_ = true;
};

#endif  // QEL_TOOLKIT_OFFSCREEN_WEB_VIEW_H_
