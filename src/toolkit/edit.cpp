/*
 * Implements edit boxes that draw their own text and tip, and hand typing to a native entry or
 * text view laid over them while they are being edited. BeginEdit creates the native widget
 * through the paint manager on first use, copies text_ into it with syncing_ set, applies style
 * and bounds, and shows and focuses it. Changes typed there flow back through OnNativeTextChanged
 * into text_, with a textchanged notification. EndEdit takes the final text and hides the widget;
 * it runs on focus loss, hiding, turning read-only, or the widget losing the keyboard. PaintText
 * draws nothing while the widget is shown.
 */
#include "toolkit/edit.h"

#include "toolkit/paint_manager.h"

CEditUI::CEditUI() = default;

CEditUI::~CEditUI() = default;

// A rich edit starts multi-line and wrapping, so BeginEdit creates a text view for it rather than
// a single-line entry.
CRichEditUI::CRichEditUI() {
  multiline_ = true;
  wordbreak_ = true;
}

void CEditUI::SetAttribute(std::string_view name, std::string_view value) {
  uint32_t color;
  if (name == "readonly")
    read_only_ = ParseBool(value);
  else if (name == "tipvalue")
    tip_ = std::string(value);
  else if (name == "tipvaluecolor" && ParseColor(value, &color))
    tip_color_ = color;
  else if (name == "nativebkcolor" && ParseColor(value, &color))
    native_bkcolor_ = color;
  else if (name == "multiline")
    multiline_ = wordbreak_ = ParseBool(value);
  else if (name == "wantreturn")
    want_return_ = ParseBool(value);
  else
    CLabelUI::SetAttribute(name, value);
}

// The label stores text_. An existing native widget is rewritten only when its text differs, and
// not while BeginEdit is copying text into it.
void CEditUI::SetText(const std::string& text) {
  CLabelUI::SetText(text);
  if (native_ && !syncing_ && native_->GetText() != text)
    native_->SetText(text);
}

// Turning read-only on ends any editing in progress, so a native widget is never left open over a
// box that takes no typing.
void CEditUI::SetReadOnly(bool read_only) {
  read_only_ = read_only;
  if (read_only)
    EndEdit();
  Invalidate();
}

void CEditUI::SetTipValue(const std::string& tip) {
  tip_ = tip;
  Invalidate();
}

void CEditUI::SetTipValueColor(uint32_t argb) {
  tip_color_ = argb;
  Invalidate();
}

// The native widget covers the text rect, so it follows every relayout, even while it is hidden.
void CEditUI::SetItemRect(const RECT& rect) {
  CLabelUI::SetItemRect(rect);
  if (native_)
    native_->SetBounds(TextRect());
}

// Editing ends before the control hides, so the typed text is kept in text_ and the native widget
// does not stay on screen.
void CEditUI::SetVisible(bool visible) {
  if (!visible)
    EndEdit();
  CLabelUI::SetVisible(visible);
}

// A press on an enabled, writable box opens the native widget and returns at once, so the label
// never sees that press.
void CEditUI::DoEvent(TEventUI& event) {
  if (event.type == UIEventType::kButtonDown && enabled_ && !read_only_) {
    BeginEdit();
    return;
  }
  // On focus loss the typed text is taken in before the label handles the event.
  if (event.type == UIEventType::kKillFocus)
    EndEdit();
  CLabelUI::DoEvent(event);
  // Tab lands in the native entry, as a click does.
  if (event.type == UIEventType::kSetFocus && event.wParam == kFocusByKeyboard && enabled_ &&
      !read_only_)
    BeginEdit();
}

// Without a manager there is no window to host a native child, so nothing happens.
void CEditUI::BeginEdit() {
  if (!manager_)
    return;
  if (!native_) {
    // The kind is fixed when the widget is first created; changing multiline later does not
    // replace an existing widget.
    native_ = manager_->CreateNativeChild(multiline_ ? NativeChildKind::kTextView
                                                     : NativeChildKind::kEntry);
    if (!native_)
      return;
    // Each change in the widget is mirrored into text_; the widget losing its focus ends editing;
    // activating it sends a return notification.
    native_->on_text_changed = [this] { OnNativeTextChanged(); };
    native_->on_focus_out = [this] { EndEdit(); };
    native_->on_activate = [this] {
      if (manager_)
        manager_->SendNotify(this, kNotifyReturn);
    };
  }
  // syncing_ makes OnNativeTextChanged ignore any change signal this copy fires, so loading the
  // text is not reported as typing.
  syncing_ = true;
  native_->SetText(text_);
  syncing_ = false;
  // Style, read-only state and bounds are applied on every open, so settings changed since the
  // last edit reach the widget.
  native_->SetStyle(manager_->fonts().Get(font_), textcolor_, native_bkcolor_);
  native_->SetReadOnly(read_only_);
  native_->SetBounds(TextRect());
  native_->SetVisible(true);
  native_shown_ = true;
  // The manager's focus moves to this control before the native widget takes the keyboard.
  manager_->SetFocus(this);
  native_->Focus();
  Invalidate();
}

// Returns at once when nothing is being edited. native_shown_ is cleared first, so an EndEdit
// reached again through the focus-out callback while hiding also returns at once.
void CEditUI::EndEdit() {
  if (!native_ || !native_shown_)
    return;
  native_shown_ = false;
  // Takes in the widget's final text, notifying if it differs, before the widget is hidden.
  OnNativeTextChanged();
  native_->SetVisible(false);
  Invalidate();
}

// Only a real difference updates text_ and sends textchanged, so repeated signals carrying the
// same text send nothing.
void CEditUI::OnNativeTextChanged() {
  if (!native_ || syncing_)
    return;
  std::string text = native_->GetText();
  if (text == text_)
    return;
  text_ = text;
  Invalidate();
  if (manager_)
    manager_->SendNotify(this, kNotifyTextChanged);
}

// While the native widget is shown it draws the text itself; painting here as well would show the
// text twice.
void CEditUI::PaintText(cairo_t* cr) {
  if (native_shown_)
    return;
  RECT rect = TextRect();
  // An empty box shows the tip in its own colour, if a tip is set.
  if (text_.empty()) {
    if (!tip_.empty())
      DrawText(cr, rect, tip_, MakeTextStyle(tip_color_));
    return;
  }
  TextStyle style = MakeTextStyle(CurrentTextColor());
  // Edit text is drawn literally, with markup off; single-line text is centred vertically.
  style.showhtml = false;
  style.vcenter = !multiline_;
  // A non-zero count from DrawText is passed on to the manager, along with this control.
  int unknown = DrawText(cr, rect, text_, style);
  if (unknown)
    manager_->ReportMissingGlyphs(this, unknown);
}
