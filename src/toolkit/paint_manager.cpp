/*
 * CPaintManagerUI owns a window's control tree and turns the window's native messages into control
 * events and notifications. A message goes first through PreMessageHandler (Tab navigation, keys
 * offered to the focused control, the pre-filters) and then through MessageHandler (the filters,
 * then mouse, key, character and timer handling). Painting and hit testing call UpdateLayout
 * first, so the tree is laid out to the current client size. The hot, captured and focused
 * controls are raw pointers, which ReapControl and ControlHidden clear when a control or one of
 * its ancestors goes away. Control timers map to distinct window timer ids, and calls made off the
 * UI thread run there while the caller waits.
 */
#include "toolkit/paint_manager.h"

#include <algorithm>

#include "foundation/log.h"
#include "toolkit/container.h"
#include "toolkit/focus_order.h"
#include "toolkit/message_loop.h"

namespace {

// Removes every occurrence of item, not just the first.
template <class T>
void Erase(std::vector<T*>& list, T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

POINT PointOf(LPARAM lparam) {
  return POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
}

// True when control is ancestor itself or lies below it; a null control gives false.
bool IsAncestorOrSelf(CControlUI* ancestor, CControlUI* control) {
  for (; control; control = control->GetParent())
    if (control == ancestor)
      return true;
  return false;
}

}  // namespace

CPaintManagerUI::CPaintManagerUI() = default;

CPaintManagerUI::~CPaintManagerUI() {
  // Controls tell the manager when they die; it is going away first.
  if (root_) {
    // Releasing first leaves root_ empty while the tree is deleted, and SetManager(nullptr) cuts
    // the controls off from this manager before they die.
    CControlUI* root = root_.release();
    root->SetManager(nullptr, nullptr);
    delete root;
  }
  // Each control timer's window timer is stopped, so no WM_TIMER arrives for controls that no
  // longer exist.
  HWND hwnd = GetPaintWindow();
  for (const ControlTimer& timer : timers_)
    ::KillTimer(hwnd, timer.window_id);
}

void CPaintManagerUI::Init(PaintHost* host, const std::string& name) {
  host_ = host;
  name_ = name;
}

HWND CPaintManagerUI::GetPaintWindow() const {
  return host_ ? host_->GetHWND() : 0;
}

bool CPaintManagerUI::AttachDialog(CControlUI* root) {
  if (!root)
    return false;
  // The old tree's hot, captured and focused pointers are dropped before reset deletes that tree.
  // The layout itself waits for the next UpdateLayout.
  hot_ = capture_ = focus_ = nullptr;
  focus_mark_ = false;
  root_.reset(root);
  InitControls(root);
  NeedLayout();
  return true;
}

void CPaintManagerUI::InitControls(CControlUI* control) {
  // The control is bound to this manager under its current parent. Then DoInit runs on it and on
  // every control below it, each parent before its children.
  control->SetManager(this, control->GetParent());
  struct Walker {
    static void Init(CControlUI* c) {
      c->DoInit();
      if (auto* container = dynamic_cast<CContainerUI*>(c))
        for (int i = 0; i < container->GetCount(); ++i)
          Init(container->GetItemAt(i));
    }
  };
  Walker::Init(control);
}

CControlUI* CPaintManagerUI::FindControl(std::string_view name) const {
  // An empty name never matches, even a control whose name is empty.
  if (!root_ || name.empty())
    return nullptr;
  return root_->FindControlByName(name);
}

CControlUI* CPaintManagerUI::FindControl(POINT point) {
  // Hit testing lays the tree out first, so positions match the current client size.
  UpdateLayout();
  return root_ ? root_->FindControlAt(point) : nullptr;
}

void CPaintManagerUI::AddNotifier(INotifyUI* notifier) {
  // A notifier is registered once; adding it again is ignored.
  if (std::find(notifiers_.begin(), notifiers_.end(), notifier) == notifiers_.end())
    notifiers_.push_back(notifier);
}

void CPaintManagerUI::RemoveNotifier(INotifyUI* notifier) {
  Erase(notifiers_, notifier);
}

void CPaintManagerUI::AddPreMessageFilter(IMessageFilterUI* filter) {
  // Unlike notifiers, a filter can be added twice, and one Remove then takes out every copy.
  pre_filters_.push_back(filter);
}

void CPaintManagerUI::RemovePreMessageFilter(IMessageFilterUI* filter) {
  Erase(pre_filters_, filter);
}

void CPaintManagerUI::AddMessageFilter(IMessageFilterUI* filter) {
  filters_.push_back(filter);
}

void CPaintManagerUI::RemoveMessageFilter(IMessageFilterUI* filter) {
  Erase(filters_, filter);
}

void CPaintManagerUI::SendNotify(CControlUI* control,
                                 const char* type,
                                 WPARAM wparam,
                                 LPARAM lparam) {
  TNotifyUI msg;
  msg.sType = type;
  msg.pSender = control;
  msg.wParam = wparam;
  msg.lParam = lparam;
  SendNotify(msg);
}

void CPaintManagerUI::SendNotify(TNotifyUI& msg) {
  // A notifier may remove itself (or close the window) while being told.
  std::vector<INotifyUI*> notifiers = notifiers_;
  for (INotifyUI* notifier : notifiers)
    if (std::find(notifiers_.begin(), notifiers_.end(), notifier) != notifiers_.end())
      notifier->Notify(msg);
}

bool CPaintManagerUI::SetTimer(CControlUI* control, UINT id, UINT ms) {
  // Off the UI thread the call reruns there while the caller waits. The lambda's references to ok
  // and the arguments stay valid because InvokeOnUiThread blocks until it ends.
  if (!IsUiThread()) {
    bool ok = false;
    InvokeOnUiThread([&] { ok = SetTimer(control, id, ms); });
    return ok;
  }
  HWND hwnd = GetPaintWindow();
  if (!control || !hwnd)
    return false;
  // Each control and id pair maps to one window timer. Setting the pair again restarts that window
  // timer with the new interval instead of making another.
  for (const ControlTimer& timer : timers_)
    if (timer.control == control && timer.id == id)
      return ::SetTimer(hwnd, timer.window_id, ms);
  // Window ids come from a growing counter, so each new timer gets a fresh id. If the window
  // refuses the timer, the counter has still advanced and nothing is recorded.
  ControlTimer timer{control, id, next_timer_++};
  if (!::SetTimer(hwnd, timer.window_id, ms))
    return false;
  timers_.push_back(timer);
  return true;
}

bool CPaintManagerUI::KillTimer(CControlUI* control, UINT id) {
  if (!IsUiThread()) {
    bool ok = false;
    InvokeOnUiThread([&] { ok = KillTimer(control, id); });
    return ok;
  }
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    if (it->control == control && it->id == id) {
      ::KillTimer(GetPaintWindow(), it->window_id);
      timers_.erase(it);
      return true;
    }
  }
  return false;
}

// Stops every timer of this control, whatever its id; ReapControl uses this when a control goes
// away.
void CPaintManagerUI::KillTimer(CControlUI* control) {
  if (!IsUiThread()) {
    InvokeOnUiThread([&] { KillTimer(control); });
    return;
  }
  for (auto it = timers_.begin(); it != timers_.end();) {
    if (it->control == control) {
      ::KillTimer(GetPaintWindow(), it->window_id);
      it = timers_.erase(it);
    } else {
      ++it;
    }
  }
}

void CPaintManagerUI::SetRoundCorner(int cx, int cy) {
  round_corner_ = SIZE{cx, cy};
  // The 32768-pixel square repaints the whole client area of a window up to that size.
  Invalidate(RECT{0, 0, 1 << 15, 1 << 15});
}

void CPaintManagerUI::Event(CControlUI* control, UIEventType type, POINT point, WPARAM wparam) {
  // Null controls are skipped, so callers can pass hot_ or capture_ without testing them.
  if (!control)
    return;
  TEventUI event;
  event.type = type;
  event.pSender = control;
  event.ptMouse = point;
  event.wParam = wparam;
  control->DoEvent(event);
}

void CPaintManagerUI::SetHot(CControlUI* control, POINT point) {
  if (control == hot_)
    return;
  // hot_ is updated before either event, so the old control hears MouseLeave and then the new one
  // hears MouseEnter.
  CControlUI* old = hot_;
  hot_ = control;
  Event(old, UIEventType::kMouseLeave, point);
  Event(hot_, UIEventType::kMouseEnter, point);
}

void CPaintManagerUI::OnMouseMove(POINT point) {
  CControlUI* control = FindControl(point);
  // A disabled control is never hot. During a capture, moving off the pressed control makes
  // nothing hot, yet the captured control still gets the moves. The cursor follows the hot
  // control, or is the arrow when none is hot.
  if (control && !control->IsEnabled())
    control = nullptr;
  // While a button is held, only the pressed control is hot.
  if (capture_ && control != capture_)
    control = nullptr;
  SetHot(control, point);
  if (capture_)
    Event(capture_, UIEventType::kMouseMove, point);
  else if (hot_)
    Event(hot_, UIEventType::kMouseMove, point);
  if (host_)
    host_->SetCursorKind(hot_ ? hot_->GetCursor() : CursorKind::kArrow);
}

namespace {

// Offers the message to each filter in turn (a copy of the list: a filter
// may remove itself); true with `result` set when one handled it.
bool RunFilters(std::vector<IMessageFilterUI*> filters,
                UINT message,
                WPARAM wparam,
                LPARAM lparam,
                LRESULT& result) {
  // The first filter that sets handled ends the walk; later filters do not see the message.
  for (IMessageFilterUI* filter : filters) {
    bool handled = false;
    LRESULT answer = filter->MessageHandler(message, wparam, lparam, handled);
    if (handled) {
      result = answer;
      return true;
    }
  }
  return false;
}

}  // namespace

bool CPaintManagerUI::PreMessageHandler(UINT message,
                                        WPARAM wparam,
                                        LPARAM lparam,
                                        LRESULT& result) {
  // Keys are handled ahead of the pre-filters. Tab without Alt moves the focus, and Shift moves it
  // backwards. Other keys go to the focused control, and only keys it does not take reach the
  // pre-filters.
  if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
    result = 0;
    if (wparam == VK_TAB && message == WM_KEYDOWN && root_) {
      MoveFocus((lparam & KEYDATA_SHIFT) != 0);
      return true;
    }
    if (OfferKeyToFocus(wparam, lparam))
      return true;
  }
  return RunFilters(pre_filters_, message, wparam, lparam, result);
}

// The key counts as consumed only when the focused control's DoEvent sets handled.
bool CPaintManagerUI::OfferKeyToFocus(WPARAM key, LPARAM data) {
  if (!focus_)
    return false;
  TEventUI event;
  event.type = UIEventType::kKeyDown;
  event.pSender = focus_;
  event.wParam = key;
  event.lParam = data;
  focus_->DoEvent(event);
  return event.handled;
}

void CPaintManagerUI::MoveFocus(bool backwards) {
  // The focus order comes from the laid-out tree within the client rectangle. The focus mark is
  // shown even when there is no next control.
  UpdateLayout();
  RECT client{0, 0, layout_size_.cx, layout_size_.cy};
  CControlUI* next = NextFocus(FocusOrder(root_.get(), client, focus_), focus_, backwards);
  ShowFocusMark(true);
  if (next)
    SetFocus(next, true);
}

void CPaintManagerUI::ShowFocusMark(bool show) {
  // Only a change repaints, and only the focused control's mark area.
  if (focus_mark_ == show)
    return;
  focus_mark_ = show;
  InvalidateFocusMark(focus_);
}

void CPaintManagerUI::InvalidateFocusMark(CControlUI* control) {
  if (control)
    Invalidate(FocusMarkRect(control->GetPos()));
}

bool CPaintManagerUI::MessageHandler(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  // Filters see every message first and may take mouse, key and timer messages before the
  // manager's own handling.
  if (RunFilters(filters_, message, wparam, lparam, result))
    return true;
  result = 0;
  switch (message) {
    case WM_SIZE:
      // WM_SIZE marks the layout stale but returns false, so the window's own handling still runs.
      NeedLayout();
      return false;
    case WM_MOUSEMOVE:
      OnMouseMove(PointOf(lparam));
      return true;
    case WM_MOUSELEAVE:
      // While a button is held, the captured control stays hot after the pointer leaves.
      if (!capture_)
        SetHot(nullptr, PointOf(lparam));
      return true;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // A press hides the keyboard focus mark, then focuses, captures and heats the control under
      // the pointer. A press on a disabled control or on empty space is consumed and leaves the
      // focus where it was.
      ShowFocusMark(false);
      POINT point = PointOf(lparam);
      CControlUI* control = FindControl(point);
      if (!control || !control->IsEnabled())
        return true;
      if (focus_ != control)
        SetFocus(control);
      capture_ = control;
      SetHot(control, point);
      Event(control,
            message == WM_LBUTTONDOWN ? UIEventType::kButtonDown : UIEventType::kDoubleClick,
            point);
      return true;
    }
    case WM_LBUTTONUP: {
      POINT point = PointOf(lparam);
      // The release goes to the captured control, or to none when the press missed. A move at the
      // same point then recomputes hot and the cursor now that the capture is gone.
      CControlUI* control = capture_;
      capture_ = nullptr;
      Event(control, UIEventType::kButtonUp, point);
      OnMouseMove(point);
      return true;
    }
    case WM_MOUSEWHEEL: {
      UpdateLayout();
      // The wheel goes to the hot control with wParam passed through and no point.
      Event(hot_, UIEventType::kScrollWheel, POINT{}, wparam);
      return true;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // The focused control was offered the key before the filters
      // (PreMessageHandler); what reaches here it did not take.
      return focus_ != nullptr;
    case WM_CHAR:
      if (!focus_)
        return false;
      Event(focus_, UIEventType::kChar, POINT{}, wparam);
      return true;
    case WM_TIMER:
      for (const ControlTimer& timer : timers_) {
        // wParam is the window timer id, mapped back to its control and the control's own id.
        // Control and id are copied first because the handlers may kill timers and erase this
        // entry, and the return right after keeps the loop off the changed list.
        if (timer.window_id == wparam) {
          CControlUI* control = timer.control;
          UINT id = timer.id;
          Event(control, UIEventType::kTimer, POINT{}, id);
          SendNotify(control, kNotifyTimer, id);
          return true;
        }
      }
      return false;
    default:
      return false;
  }
}

void CPaintManagerUI::NeedLayout() {
  // The layout itself is redone lazily, by the next UpdateLayout.
  layout_dirty_ = true;
  Invalidate(RECT{0, 0, 1 << 15, 1 << 15});
}

void CPaintManagerUI::UpdateLayout() {
  if (!root_ || !host_)
    return;
  SIZE size = host_->GetClientSize();
  // Layout reruns only when marked stale or when the client size changed since the last run.
  if (!layout_dirty_ && size.cx == layout_size_.cx && size.cy == layout_size_.cy)
    return;
  layout_dirty_ = false;
  layout_size_ = size;
  RECT rect{0, 0, size.cx, size.cy};
  // A floating root is placed by its own pos, as any floating control.
  if (root_->IsFloat() || root_->GetFixedWidth() || root_->GetFixedHeight()) {
    // Fixed sizes replace the client's. A root 200 wide at (10,5) in a 640 by 480 client, with no
    // fixed height, gets (10,5,210,485).
    POINT xy = root_->GetFixedXY();
    rect = RECT{xy.x, xy.y, xy.x + (root_->GetFixedWidth() ? root_->GetFixedWidth() : size.cx),
                xy.y + (root_->GetFixedHeight() ? root_->GetFixedHeight() : size.cy)};
  }
  root_->SetItemRect(rect);
  // Indexing rather than iterators, because a watch may add watches during the loop, and those
  // added are run too.
  for (size_t i = 0; i < layout_watches_.size(); ++i)
    layout_watches_[i].second();
}

void CPaintManagerUI::WatchLayout(CControlUI* control, std::function<void()> watch) {
  layout_watches_.emplace_back(control, std::move(watch));
}

void CPaintManagerUI::Paint(cairo_t* cr, const RECT& dirty) {
  UpdateLayout();
  // The device scale of cr is kept in paint_scale_ before the tree paints. The focus mark is drawn
  // last, over the controls, and only for a control that is a focus stop.
  paint_scale_ = DeviceScale(cr);
  if (root_)
    root_->DoPaint(cr, dirty);
  if (focus_mark_ && IsFocusStop(focus_))
    DrawFocusMark(cr, FocusMarkRect(focus_->GetPos()));
}

void CPaintManagerUI::Invalidate(const RECT& rect) {
  if (host_)
    host_->InvalidateClient(rect);
}

void CPaintManagerUI::SetFocus(CControlUI* control, bool by_keyboard) {
  if (control == focus_)
    return;
  CControlUI* old = focus_;
  focus_ = control;
  // When the mark is shown, both the old and the new mark areas are repainted. Then KillFocus goes
  // to the old control and SetFocus to the new one.
  if (focus_mark_) {
    InvalidateFocusMark(old);
    InvalidateFocusMark(focus_);
  }
  if (old) {
    Event(old, UIEventType::kKillFocus, POINT{});
    SendNotify(old, kNotifyKillFocus);
  }
  // The old control's handlers may have moved the focus on already.
  if (focus_ && focus_ == control) {
    Event(focus_, UIEventType::kSetFocus, POINT{}, by_keyboard ? kFocusByKeyboard : 0);
    SendNotify(focus_, kNotifySetFocus);
  }
}

std::unique_ptr<NativeChild> CPaintManagerUI::CreateNativeChild(NativeChildKind kind) {
  return host_ ? host_->CreateNativeChild(kind) : nullptr;
}

void CPaintManagerUI::ReapControl(CControlUI* control) {
  // Clears each pointer into the dying subtree without sending it any event, so focus_ goes with
  // no KillFocus. Then it stops this control's own timers, drops its layout watches and relayouts.
  if (IsAncestorOrSelf(control, hot_))
    hot_ = nullptr;
  if (IsAncestorOrSelf(control, capture_))
    capture_ = nullptr;
  if (IsAncestorOrSelf(control, focus_))
    focus_ = nullptr;
  KillTimer(control);
  std::erase_if(layout_watches_, [control](const auto& watch) { return watch.first == control; });
  NeedLayout();
}

void CPaintManagerUI::ControlHidden(CControlUI* control) {
  // Hiding keeps timers and layout. A focused control in the hidden subtree loses the focus
  // through SetFocus, so it still gets KillFocus.
  if (IsAncestorOrSelf(control, hot_))
    hot_ = nullptr;
  if (IsAncestorOrSelf(control, capture_))
    capture_ = nullptr;
  if (IsAncestorOrSelf(control, focus_))
    SetFocus(nullptr);
}

void CPaintManagerUI::ReportMissingGlyphs(CControlUI* control, int count) {
  // Counts add up across calls, and control must be non-null for the log line.
  missing_glyphs_ += count;
  LOG_WARN("[WARN] Paint, no font for %d characters of control=[%s]", count,
           control->GetName().c_str());
}
