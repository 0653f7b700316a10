/*
 * Builds the keyboard order of a window. Collect walks the control tree depth first, skipping
 * hidden subtrees, and gathers the visible stops that overlap the client area, plus the focused
 * control. FocusOrder sorts them by top edge, then by left edge, then regroups them into rows and
 * sorts each row left to right. NextFocus steps through that list with wrap-around. FocusMarkRect
 * puts the focus mark inside or around a control according to its size.
 */
#include "toolkit/focus_order.h"

#include <algorithm>

#include "toolkit/container.h"

namespace {

// Controls smaller than this on either side get their mark around them.
constexpr int kSmallestMarkedInside = 20;
// The mark lies this far inside the edges of a large control, or outside the edges of a small one.
constexpr int kMarkInset = 2;
constexpr int kMarkOutset = 2;

// The comparisons are strict, so rectangles that only share an edge do not overlap; a control
// lying exactly along the client edge is left out.
bool Overlaps(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// A hidden control hides its whole subtree, so the walk stops there. Children come after their
// container, in item order.
void Collect(CControlUI* control,
             const RECT& client,
             CControlUI* current,
             std::vector<CControlUI*>* found) {
  if (!control->IsVisible())
    return;
  // `current` is collected even when it is no stop, but only if it is visible and overlaps the
  // client area; otherwise NextFocus starts from an end of the order.
  bool wanted = control == current || (control->AcceptsKeyboardFocus() &&
                                       control->IsKeyboardEnabled() && control->IsEnabled());
  if (wanted && Overlaps(control->GetPos(), client))
    found->push_back(control);
  if (auto* container = dynamic_cast<CContainerUI*>(control))
    for (int i = 0; i < container->GetCount(); ++i)
      Collect(container->GetItemAt(i), client, current, found);
}

int MiddleY(const RECT& r) {
  return (r.top + r.bottom) / 2;
}

}  // namespace

bool IsFocusStop(const CControlUI* control) {
  if (!control || !control->AcceptsKeyboardFocus() || !control->IsKeyboardEnabled() ||
      !control->IsEnabled())
    return false;
  for (const CControlUI* c = control; c; c = c->GetParent())
    if (!c->IsVisible())
      return false;
  // A control with an empty rect has no area to focus or mark, so it is no stop.
  return !control->GetPos().empty();
}

std::vector<CControlUI*> FocusOrder(CControlUI* root, const RECT& client, CControlUI* current) {
  std::vector<CControlUI*> order;
  if (!root)
    return order;
  Collect(root, client, current, &order);
  // The stable sort keeps tree order for controls with the same top-left corner.
  std::stable_sort(order.begin(), order.end(), [](CControlUI* a, CControlUI* b) {
    const RECT &ra = a->GetPos(), &rb = b->GetPos();
    return ra.top != rb.top ? ra.top < rb.top : ra.left < rb.left;
  });
  // A row: the controls whose middle lies beside the first one of the row,
  // so that a box a few pixels lower than its neighbour is still read with it.
  auto row = order.begin();
  // For example, a row starts with a control spanning 10–30 in height. A box spanning 14–34 has
  // its middle at 24, below 30, so it joins the row. A box spanning 30–50 has its middle at 40 and
  // starts the next row.
  while (row != order.end()) {
    int bottom = (*row)->GetPos().bottom;
    auto end = std::find_if(row, order.end(),
                            [&](CControlUI* c) { return MiddleY(c->GetPos()) >= bottom; });
    // A first control whose middle is not above its own bottom (an empty or inverted rect) would
    // end its row at itself; stepping one keeps the loop moving.
    if (end == row)
      ++end;
    std::stable_sort(
        row, end, [](CControlUI* a, CControlUI* b) { return a->GetPos().left < b->GetPos().left; });
    row = end;
  }
  return order;
}

CControlUI* NextFocus(const std::vector<CControlUI*>& order, CControlUI* current, bool backwards) {
  if (order.empty())
    return nullptr;
  auto it = std::find(order.begin(), order.end(), current);
  // When `current` is null or was not collected, going forward starts at the first stop and going
  // backwards at the last.
  if (it == order.end())
    return backwards ? order.back() : order.front();
  int count = static_cast<int>(order.size());
  int at = static_cast<int>(it - order.begin());
  // Adding count-1 steps back one without going negative: from index 0 of 3, (0+2)%3 gives 2, the
  // last entry.
  CControlUI* next = order[(at + (backwards ? count - 1 : 1)) % count];
  // Only `current` may be no stop; alone in the order it leads nowhere.
  return next == current && !IsFocusStop(current) ? nullptr : next;
}

// For example, a 16x16 check box is under 20 pixels, so its mark is 20x20 around it; a 100x24 edit
// gets a 96x20 mark inside it.
RECT FocusMarkRect(const RECT& control) {
  if (control.width() >= kSmallestMarkedInside && control.height() >= kSmallestMarkedInside)
    return RECT{control.left + kMarkInset, control.top + kMarkInset, control.right - kMarkInset,
                control.bottom - kMarkInset};
  return RECT{control.left - kMarkOutset, control.top - kMarkOutset, control.right + kMarkOutset,
              control.bottom + kMarkOutset};
}
