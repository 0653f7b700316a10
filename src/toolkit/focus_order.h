// The keyboard's way through a window: the controls Tab stops at, in reading
// order (rows from top to bottom, each from left to right, by the controls'
// places), and where the mark of the focused control is drawn.
#ifndef QEL_TOOLKIT_FOCUS_ORDER_H_
#define QEL_TOOLKIT_FOCUS_ORDER_H_

#include <vector>

#include "toolkit/control.h"

// Whether Tab may stop at `control` now: of a kind that takes the keyboard,
// not opted out, enabled, and shown (it and every control it lies in).
bool IsFocusStop(const CControlUI* control);

// The stops under `root` that lie at least partly inside `client`, in
// reading order. `current` (the control with the focus, or null) is placed
// among them by its position even when it is no stop itself, so that Tab
// goes on from where the focus is.
std::vector<CControlUI*> FocusOrder(CControlUI* root, const RECT& client, CControlUI* current);

// The stop after `current` in `order` (before it when `backwards`), going
// round at the ends; the first (last) stop when `current` is not in `order`.
// Null when `order` holds no stop.
CControlUI* NextFocus(const std::vector<CControlUI*>& order, CControlUI* current, bool backwards);

// Where a control's focus mark lies: just inside its edges, or around it
// when the control is too small to show a mark inside (a check box's square,
// a small icon).
RECT FocusMarkRect(const RECT& control);

#endif  // QEL_TOOLKIT_FOCUS_ORDER_H_
