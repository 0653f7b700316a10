// The layer over the main window's progress page: a nearly transparent
// window that carries the caption buttons and a tip bubble. It lives as long
// as the main window, moves with it and tells it about its buttons.
#ifndef QEL_UI_MASK_WND_H_
#define QEL_UI_MASK_WND_H_

#include <string>

#include "ui/dialog_wnd.h"

// What the mask sends its main window.
constexpr UINT WM_MASK_MINIMIZE = WM_APP + 105;
constexpr UINT WM_MASK_CLOSE = WM_APP + 108;

class CMaskWnd : public CDialogWnd {
 public:
  static constexpr UINT kTipTimer = 1;
  static constexpr UINT kTipPeriodMs = 15000;

  // `main_window` receives the button messages and follows the mask's moves.
  explicit CMaskWnd(HWND main_window);

  void InitWindow() override;
  void OnClick(TNotifyUI& msg) override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

  // Minimise stands where close would when closing is not allowed.
  void SetCaptionButtons(bool close_allowed);
  // Shows the bubble with `text` for 15 seconds.
  void ShowTip(const std::string& text);
  void HideTip();
  bool tip_shown() const { return tip_shown_; }

 private:
  HWND main_window_;
  bool tip_shown_ = false;
};

#endif  // QEL_UI_MASK_WND_H_
