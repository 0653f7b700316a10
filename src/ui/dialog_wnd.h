// What the installer's boxes share: a skinned window of one markup file and
// one class name, dragged by a press on the background layout `lay_main`
// (every other press is a client press), and helpers that place, show and
// fill controls by name, skipping controls the markup does not have.
#ifndef QEL_UI_DIALOG_WND_H_
#define QEL_UI_DIALOG_WND_H_

#include <string>

#include "toolkit/label.h"
#include "toolkit/window_impl_base.h"

class CDialogWnd : public WindowImplBase {
 public:
  CDialogWnd(std::string skin_file, std::string class_name);

  const char* GetWindowClassName() const override { return class_name_.c_str(); }
  std::string GetSkinFile() override { return skin_file_; }

 protected:
  LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

  void SetControlText(const char* name, const std::string& text);
  void SetControlVisible(const char* name, bool visible);
  void SetControlTextColor(const char* name, uint32_t argb);
  // Places a floating control at (x, y) with the given size, in client
  // coordinates (`lay_main` fills the window).
  void PlaceControl(const char* name, int x, int y, int cx, int cy);
  // The window and `lay_main` take the new size.
  void ResizeDialog(int cx, int cy);
  // The width and height of the control's text in its font; wrapped at
  // `max_width` when that is positive. {0, 0} for a missing control.
  SIZE ControlTextSize(const char* name, int max_width = -1) const;
  // Turns the button into one drawn as text alone: no images, transparent
  // background, no border. Null when the markup has no such button.
  CButtonUI* MakeTextButton(const char* name);

 private:
  std::string skin_file_;
  std::string class_name_;
};

#endif  // QEL_UI_DIALOG_WND_H_
