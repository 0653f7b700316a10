/*
 * ComboPopup is a popup window that paints the owner's items directly and tracks one hot row,
 * reading CComboUI's private fields as a friend. CComboUI owns the popup through popup_: Activate
 * creates it below the control, and CloseDropDown destroys it by resetting the pointer. Clicks,
 * focus loss and keys in the popup are posted to the UI thread as calls on the owner, so the popup
 * is never destroyed while its own handler is running. Keys reach OnKey either from DoEvent or
 * from those posted calls, and every choice goes through SelectItem, which sends "itemselect".
 */
#include "toolkit/combo.h"

#include "toolkit/message_loop.h"
#include "toolkit/paint_manager.h"
#include "toolkit/window.h"

// The drop-down list: a popup window that draws the items itself.
class ComboPopup : public CWindowWnd {
 public:
  explicit ComboPopup(CComboUI* owner) : owner_(owner) {}
  ~ComboPopup() override { DestroyWindow(); }
  const char* GetWindowClassName() const override { return "ComboPopup"; }
  int hot_item() const { return hot_; }
  // The arrow keys: the hot row moves from where it is (from the selected
  // item when the mouse has not chosen one), staying within the list.
  void MoveHot(int delta) {
    // Example: with no hot row and selected 2, Down gives 3; with neither, Down starts at 0 and Up
    // at the last item. A target outside the list leaves the hot row where it is.
    int from = hot_ >= 0 ? hot_ : owner_->selected_;
    int to = from < 0 ? (delta > 0 ? 0 : owner_->GetCount() - 1) : from + delta;
    if (to >= 0 && to < owner_->GetCount())
      SetHot(to);
  }

 protected:
  bool IsPopupWindow() const override { return true; }

  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override {
    switch (message) {
      case WM_MOUSEMOVE:
        // The row under the pointer becomes hot; below the last row none is hot.
        SetHot(ItemAt(GET_Y_LPARAM(lparam)));
        return 0;
      case WM_MOUSELEAVE:
        SetHot(-1);
        return 0;
      case WM_LBUTTONUP: {
        int index = ItemAt(GET_Y_LPARAM(lparam));
        // Copied out so the lambda does not hold `this`, which is gone once CloseDropDown has run.
        CComboUI* owner = owner_;
        // Closing destroys this window; the owner outlives it.
        PostToUiThread([owner, index] {
          owner->CloseDropDown();
          if (index >= 0)
            owner->SelectItem(index);
        });
        return 0;
      }
      case WM_KILLFOCUS: {
        CComboUI* owner = owner_;
        PostToUiThread([owner] { owner->CloseDropDown(); });
        return 0;
      }
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN: {
        // Where the desktop gives the open list the keyboard, its keys are
        // the combo's (Escape closes, the arrows move ...).
        CComboUI* owner = owner_;
        PostToUiThread([owner, wparam, lparam] { owner->OnKey(wparam, lparam); });
        return 0;
      }
      default:
        return CWindowWnd::HandleMessage(message, wparam, lparam);
    }
  }

  void OnNativePaint(cairo_t* cr, const RECT& dirty) override {
    (void)dirty;
    RECT client = GetClientRect();
    // Rows are drawn on white, and on the same row the selected colour wins over the hot colour.
    FillRect(cr, client, 0xFFFFFFFF);
    TextStyle style = owner_->MakeTextStyle(owner_->item_textcolor_);
    // Rich text and wrapping are off, so each item is one line of literal text.
    style.showhtml = false;
    style.wordbreak = false;
    const RECT& pad = owner_->item_padding_;
    for (int i = 0; i < owner_->GetCount(); ++i) {
      // Row i covers y from i·item_height to (i+1)·item_height, the same division that ItemAt
      // inverts.
      RECT row{0, i * owner_->item_height_, client.right, (i + 1) * owner_->item_height_};
      if (i == owner_->selected_)
        FillRect(cr, row, owner_->selected_bkcolor_);
      else if (i == hot_)
        FillRect(cr, row, owner_->item_hot_bkcolor_);
      RECT text{row.left + pad.left, row.top + pad.top, row.right - pad.right,
                row.bottom - pad.bottom};
      int unknown = DrawText(cr, text, owner_->items_[i], style);
      if (unknown > 0 && owner_->GetManager())
        owner_->GetManager()->ReportMissingGlyphs(owner_, unknown);
    }
    // This 1-pixel border accounts for the two pixels that Activate adds to the default height.
    DrawBorder(cr, client, 1, 0xFFCCCCCC);
  }

 private:
  int ItemAt(int y) const {
    // Example: with item height 24, y 50 gives row 2; a negative y, a row at or past the count, or
    // a height of 0 gives -1.
    int index = owner_->item_height_ > 0 ? y / owner_->item_height_ : -1;
    return y >= 0 && index < owner_->GetCount() ? index : -1;
  }
  void SetHot(int index) {
    // Repaints only on a change, since mouse moves arrive for every pixel.
    if (index == hot_)
      return;
    hot_ = index;
    // native() may be null, so the repaint is only requested when it exists.
    if (native())
      native()->Invalidate(GetClientRect());
  }

  CComboUI* owner_;
  int hot_ = -1;
};

CComboUI::CComboUI() = default;

CComboUI::~CComboUI() = default;

void CComboUI::SetAttribute(std::string_view name, std::string_view value) {
  uint32_t color;
  SIZE size;
  // Colours and the drop size are taken only when they parse; otherwise the name falls through to
  // CButtonUI::SetAttribute. itemtextpadding and itemheight never reach the base class.
  if (name == "itemtextpadding")
    ParseRect(value, &item_padding_);
  else if (name == "itemheight")
    item_height_ = ParseInt(value, item_height_);
  else if (name == "dropboxsize" && ParseSize(value, &size))
    drop_size_ = size;
  else if (name == "itemselectedbkcolor" && ParseColor(value, &color))
    selected_bkcolor_ = color;
  else if (name == "itemhotbkcolor" && ParseColor(value, &color))
    item_hot_bkcolor_ = color;
  else if (name == "itemtextcolor" && ParseColor(value, &color))
    item_textcolor_ = color;
  else
    CButtonUI::SetAttribute(name, value);
}

int CComboUI::AddItem(const std::string& text) {
  items_.push_back(text);
  // New items go last, so their index is count-1.
  return GetCount() - 1;
}

bool CComboUI::RemoveItem(int index) {
  if (index < 0 || index >= GetCount())
    return false;
  items_.erase(items_.begin() + index);
  // Keeps the selection on the same item: with selected 3, removing 1 gives 2. Removing the
  // selected item clears the selection.
  if (selected_ == index)
    selected_ = -1;
  else if (selected_ > index)
    --selected_;
  Invalidate();
  return true;
}

void CComboUI::RemoveAllItems() {
  items_.clear();
  selected_ = -1;
  Invalidate();
}

std::string CComboUI::GetItemText(int index) const {
  return index >= 0 && index < GetCount() ? items_[index] : std::string();
}

int CComboUI::FindItem(const std::string& text) const {
  for (int i = 0; i < GetCount(); ++i)
    if (items_[i] == text)
      return i;
  return -1;
}

bool CComboUI::SelectItem(int index, bool notify) {
  // -1 is accepted and clears the selection.
  if (index < -1 || index >= GetCount())
    return false;
  // Reselecting the current item counts as success and sends no notification.
  if (index == selected_)
    return true;
  int old = selected_;
  selected_ = index;
  Invalidate();
  // lParam carries the old index, which is -1 when nothing was selected.
  if (notify && manager_)
    manager_->SendNotify(this, kNotifyItemSelect, static_cast<WPARAM>(index), old);
  return true;
}

void CComboUI::DoEvent(TEventUI& event) {
  // A press elsewhere in the window closes the list; a drop-down popup may
  // never get the keyboard focus that would tell it.
  if (event.type == UIEventType::kKillFocus)
    CloseDropDown();
  // The open list never has the keyboard either: its keys come here.
  if (event.type == UIEventType::kKeyDown) {
    // Key presses never reach CButtonUI, and a disabled combo leaves them unhandled.
    event.handled = enabled_ && OnKey(event.wParam, event.lParam);
    return;
  }
  // Everything else goes to the button behaviour, including kill focus after the list has closed.
  CButtonUI::DoEvent(event);
}

bool CComboUI::OnKey(WPARAM key, LPARAM data) {
  // With the list closed only the opening keys are taken, and Enter counts only when IsPressKey
  // accepts it.
  bool alt = (data & KEYDATA_ALT) != 0;
  if (!popup_) {
    if (key == VK_SPACE || (alt && key == VK_DOWN) || (key == VK_RETURN && IsPressKey(key))) {
      Activate();
      return true;
    }
    return false;
  }
  if ((key == VK_UP || key == VK_DOWN) && !alt) {
    popup_->MoveHot(key == VK_DOWN ? 1 : -1);
    return true;
  }
  if (key == VK_RETURN || key == VK_SPACE || (alt && (key == VK_UP || key == VK_DOWN))) {
    // Chooses the hot row if there is one, else keeps the current selection; SelectItem then
    // notifies only on a change.
    int chosen = popup_->hot_item() >= 0 ? popup_->hot_item() : selected_;
    CloseDropDown();
    if (chosen >= 0)
      SelectItem(chosen);
    return true;
  }
  if (key == VK_ESCAPE) {
    CloseDropDown();
    return true;
  }
  return false;
}

void CComboUI::SetVisible(bool visible) {
  // Closes first so that no list stays open below a hidden control.
  if (!visible)
    CloseDropDown();
  CButtonUI::SetVisible(visible);
}

void CComboUI::Activate() {
  // A second Activate while the list is open does nothing; without a manager there is no window to
  // place it in.
  if (popup_ || !manager_)
    return;
  CWindowWnd* window = CWindowWnd::FromHandle(manager_->GetPaintWindow());
  if (!window)
    return;
  // Example: with no dropboxsize and 3 items of height 24, the height is 3·24+2 = 74, the 2 being
  // the popup's 1-pixel border top and bottom. The width matches the control.
  int width = drop_size_.cx > 0 ? drop_size_.cx : rect_.width();
  int height = drop_size_.cy > 0 ? drop_size_.cy : GetCount() * item_height_ + 2;
  // The list opens at the control's bottom-left corner, converted to screen coordinates.
  POINT origin = window->ClientToScreen(POINT{rect_.left, rect_.bottom});
  popup_ = std::make_unique<ComboPopup>(this);
  // On failure the popup object is dropped, so IsDropped stays false.
  if (!popup_->Create(window->GetHWND(), "", WS_POPUP, 0, origin.x, origin.y, width, height)) {
    popup_.reset();
    return;
  }
  popup_->ShowWindow(true, true);
  manager_->SendNotify(this, kNotifyDropDown);
}

CWindowWnd* CComboUI::popup() const {
  return popup_.get();
}

void CComboUI::CloseDropDown() {
  // Destroys the popup, whose destructor destroys its window; this does nothing when the list is
  // already closed.
  popup_.reset();
}

void CComboUI::PaintText(cairo_t* cr) {
  // With no selection the combo shows no text.
  if (selected_ < 0)
    return;
  TextStyle style = MakeTextStyle(StateTextColor());
  style.showhtml = false;
  int unknown = DrawText(cr, TextRect(), items_[selected_], style);
  if (unknown > 0 && manager_)
    manager_->ReportMissingGlyphs(this, unknown);
}
