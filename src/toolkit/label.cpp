/*
 * Paints label text in the colour of the control's state, and builds push buttons and check boxes
 * on top of it. SetAttribute takes state images and colours from markup and hands any name it does
 * not take, or any colour that fails to parse, to the base class. DoEvent turns mouse and key
 * input into a pushed flag and a call to Activate, which sends the click notification. The paint
 * methods pick the image, background and text colour from the enabled, pushed and hot flags. Check
 * boxes add a selected flag, toggled before the click is sent, with their own images.
 */
#include "toolkit/label.h"

#include "toolkit/message_loop.h"
#include "toolkit/paint_manager.h"

void CLabelUI::PaintText(cairo_t* cr) {
  if (text_.empty())
    return;
  // A nonzero count from DrawText is reported to the manager, but only when the control has one.
  int unknown = DrawText(cr, TextRect(), text_, MakeTextStyle(StateTextColor()));
  if (unknown && manager_)
    manager_->ReportMissingGlyphs(this, unknown);
}

void CButtonUI::SetAttribute(std::string_view name, std::string_view value) {
  // Set only by a ParseColor that succeeded in the same test; a colour name with an unparsable
  // value, such as "hotbkcolor" with a bad value, falls through to CLabelUI::SetAttribute.
  uint32_t color;
  if (name == "normalimage")
    normal_ = ParseImageSpec(value);
  else if (name == "hotimage")
    hot_image_ = ParseImageSpec(value);
  else if (name == "pushedimage")
    pushed_image_ = ParseImageSpec(value);
  else if (name == "disabledimage")
    disabled_ = ParseImageSpec(value);
  else if (name == "hotbkcolor" && ParseColor(value, &color))
    hot_bkcolor_ = color;
  else if (name == "pushedbkcolor" && ParseColor(value, &color))
    pushed_bkcolor_ = color;
  else if (name == "hottextcolor" && ParseColor(value, &color))
    hot_textcolor_ = color;
  else if (name == "pushedtextcolor" && ParseColor(value, &color))
    pushed_textcolor_ = color;
  else
    CLabelUI::SetAttribute(name, value);
}

void CButtonUI::DoEvent(TEventUI& event) {
  // A disabled button never presses or activates; every event goes to the label.
  if (!enabled_) {
    CLabelUI::DoEvent(event);
    return;
  }
  switch (event.type) {
    case UIEventType::kButtonDown:
    case UIEventType::kDoubleClick:
      pushed_ = true;
      Invalidate();
      return;
    case UIEventType::kMouseMove:
      // Only while this button holds the capture, pushed follows whether the pointer is inside,
      // and it repaints only when that changes.
      if (manager_ && manager_->GetCapture() == this) {
        bool inside = rect_.Contains(event.ptMouse);
        if (inside != pushed_) {
          pushed_ = inside;
          Invalidate();
        }
      }
      return;
    case UIEventType::kButtonUp: {
      // Activation needs both an earlier press and a release inside the rect, so dragging out and
      // releasing cancels the click; pushed is cleared first so the repaint shows it raised.
      bool was_pushed = pushed_;
      pushed_ = false;
      Invalidate();
      if (was_pushed && rect_.Contains(event.ptMouse))
        Activate();
      return;
    }
    case UIEventType::kKeyDown:
      // Only a press key is marked handled; other keys are left for the window.
      if (IsPressKey(event.wParam)) {
        event.handled = true;
        Activate();
      }
      return;
    default:
      CLabelUI::DoEvent(event);
  }
}

bool CButtonUI::IsPressKey(WPARAM key) const {
  return key == VK_SPACE || (key == VK_RETURN && manager_ && manager_->IsFocusMarkShown());
}

void CButtonUI::Activate() {
  if (manager_)
    manager_->SendNotify(this, kNotifyClick);
}

void CButtonUI::PaintBkColor(cairo_t* cr) {
  uint32_t color = bkcolor_;
  // A zero hot or pushed colour means unset and falls back to bkcolor_; pushed wins over hot.
  if (enabled_ && pushed_ && pushed_bkcolor_)
    color = pushed_bkcolor_;
  else if (enabled_ && hot_ && hot_bkcolor_)
    color = hot_bkcolor_;
  FillRect(cr, rect_, color);
}

void CButtonUI::PaintStatusImage(cairo_t* cr) {
  const ImageSpec* image = &normal_;
  // Disabled beats pushed, which beats hot; an empty spec falls through to normal_.
  if (!enabled_ && !disabled_.empty())
    image = &disabled_;
  else if (pushed_ && !pushed_image_.empty())
    image = &pushed_image_;
  else if (hot_ && !hot_image_.empty())
    image = &hot_image_;
  DrawImageString(cr, *image);
}

uint32_t CButtonUI::StateTextColor() const {
  // Unlike pushed and hot, the disabled colour is returned even when it is zero.
  if (!enabled_)
    return disabled_textcolor_;
  if (pushed_ && pushed_textcolor_)
    return pushed_textcolor_;
  if (hot_ && hot_textcolor_)
    return hot_textcolor_;
  return textcolor_;
}

void CCheckBoxUI::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "selected")
    selected_ = ParseBool(value);
  else if (name == "selectedimage")
    selected_image_ = ParseImageSpec(value);
  else if (name == "selectedhotimage")
    selected_hot_image_ = ParseImageSpec(value);
  else
    CButtonUI::SetAttribute(name, value);
}

void CCheckBoxUI::Selected(bool selected, bool notify) {
  if (!IsUiThread()) {
    // Capturing by reference works because InvokeOnUiThread returns only after the task ran.
    InvokeOnUiThread([&] { Selected(selected, notify); });
    return;
  }
  // Setting the same state again neither repaints nor notifies.
  if (selected_ == selected)
    return;
  selected_ = selected;
  Invalidate();
  if (notify && manager_)
    manager_->SendNotify(this, kNotifySelectChanged);
}

void CCheckBoxUI::Activate() {
  // Toggling first lets the click handler see the new state; with notify on, selectchanged comes
  // before click.
  Selected(!selected_);
  CButtonUI::Activate();
}

void CCheckBoxUI::PaintStatusImage(cairo_t* cr) {
  if (!selected_) {
    CButtonUI::PaintStatusImage(cr);
    return;
  }
  // A selected box with no selected images falls back to the button's state images.
  if (hot_ && !selected_hot_image_.empty())
    DrawImageString(cr, selected_hot_image_);
  else if (!selected_image_.empty())
    DrawImageString(cr, selected_image_);
  else
    CButtonUI::PaintStatusImage(cr);
}
