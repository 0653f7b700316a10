/*
 * The base of the installer's boxes. It hands the skin file and class name to the window base.
 * Presses on `lay_main` drag the window. Named-control helpers do nothing when the markup lacks
 * the control.
 */
#include "ui/dialog_wnd.h"

#include "toolkit/canvas.h"

CDialogWnd::CDialogWnd(std::string skin_file, std::string class_name)
    : skin_file_(std::move(skin_file)), class_name_(std::move(class_name)) {}

LRESULT CDialogWnd::OnNcHitTest(UINT, WPARAM, LPARAM lParam, bool&) {
  // lParam carries screen coordinates; FindControl works in client coordinates.
  POINT pt = ScreenToClient(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
  CControlUI* control = paint_manager_.FindControl(pt);
  // A disabled background picture lets the press through to its layout.
  while (control && !control->IsEnabled() && control->GetParent())
    control = control->GetParent();
  // HTCAPTION makes the system treat the press as a title-bar drag; any other control, or none, is
  // a normal client press.
  return control && control->GetName() == "lay_main" ? HTCAPTION : HTCLIENT;
}

void CDialogWnd::SetControlText(const char* name, const std::string& text) {
  if (CControlUI* control = FindControl(name))
    control->SetText(text);
}

void CDialogWnd::SetControlVisible(const char* name, bool visible) {
  if (CControlUI* control = FindControl(name))
    control->SetVisible(visible);
}

void CDialogWnd::SetControlTextColor(const char* name, uint32_t argb) {
  if (CControlUI* control = FindControl(name))
    control->SetTextColor(argb);
}

void CDialogWnd::PlaceControl(const char* name, int x, int y, int cx, int cy) {
  if (CControlUI* control = FindControl(name))
    control->SetPos(RECT{x, y, x + cx, y + cy});
}

void CDialogWnd::ResizeDialog(int cx, int cy) {
  if (CControlUI* main = FindControl("lay_main")) {
    // `lay_main` gets the fixed size first, so it matches the client area set next.
    main->SetFixedWidth(cx);
    main->SetFixedHeight(cy);
  }
  ResizeClient(cx, cy);
}

SIZE CDialogWnd::ControlTextSize(const char* name, int max_width) const {
  CControlUI* control = FindControl(name);
  if (!control)
    return SIZE{};
  TextStyle style = control->MakeTextStyle(control->GetTextColor());
  // Wrapping is on only for a positive width; the default -1 measures a single line.
  style.wordbreak = max_width > 0;
  return MeasureText(control->GetText(), style, max_width);
}

CButtonUI* CDialogWnd::MakeTextButton(const char* name) {
  auto* button = FindControl<CButtonUI>(name);
  if (!button)
    return nullptr;
  // Clearing all four state images and the background keeps hover and press from drawing anything
  // but the text.
  button->SetNormalImage({});
  button->SetHotImage({});
  button->SetPushedImage({});
  button->SetDisabledImage({});
  button->SetBkColor(0);
  button->SetBorderSize(0);
  return button;
}
