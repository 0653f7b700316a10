/*
 * Drives a layered dialog that lies over the main window. InitWindow makes it layered, sizes it to
 * 640 by 300 and hides the tip. ShowTip shows the tip bubble and arms a timer, and
 * HandleCustomMessage answers that timer by hiding the bubble again. Clicks on the caption buttons
 * go to the main window as WM_MASK_MINIMIZE or WM_MASK_CLOSE through SendMessage. Moves of the
 * mask drag the main window's top-left corner along with it.
 */
#include "ui/mask_wnd.h"

#include "foundation/log.h"
#include "toolkit/message_loop.h"

CMaskWnd::CMaskWnd(HWND main_window)
    : CDialogWnd("mask.xml", "qel_mask"), main_window_(main_window) {}

void CMaskWnd::InitWindow() {
  GetPaintManager().SetLayered(true);
  ResizeDialog(640, 300);
  HideTip();
}

void CMaskWnd::SetCaptionButtons(bool close_allowed) {
  // With closing allowed, minimise sits 32 pixels left of close at x 536. Without it, minimise
  // takes close's spot at 568 and close is hidden.
  PlaceControl("btn_minimal", close_allowed ? 536 : 568, 4, 24, 24);
  PlaceControl("btn_close", 568, 4, 24, 24);
  SetControlVisible("btn_close", close_allowed);
}

void CMaskWnd::ShowTip(const std::string& text) {
  CControlUI* background = FindControl("lbl_tips_bkg");
  if (!background) {
    LOG_INFO("[INFO] ShowRedeemTip error , m_pLblBkg is null");
    return;
  }
  CControlUI* tip = FindControl("lbl_tips");
  if (!tip) {
    LOG_INFO("[INFO] ShowRedeemTip error , m_pLblTip is null");
    return;
  }
  // Each call sets the same timer id again, so the 15-second period restarts for each new tip.
  SetTimer(GetHWND(), kTipTimer, kTipPeriodMs);
  tip->SetWordBreak(true);
  tip->SetText(text);
  background->SetVisible(true);
  tip->SetVisible(true);
  SetControlVisible("btn_close_tip", true);
  tip_shown_ = true;
}

void CMaskWnd::HideTip() {
  for (const char* name : {"lbl_tips_bkg", "lbl_tips", "btn_close_tip"})
    SetControlVisible(name, false);
  tip_shown_ = false;
}

void CMaskWnd::OnClick(TNotifyUI& msg) {
  const std::string& name = msg.pSender->GetName();
  if (name == "btn_minimal")
    ::SendMessage(main_window_, WM_MASK_MINIMIZE, 0, 0);
  else if (name == "btn_close")
    ::SendMessage(main_window_, WM_MASK_CLOSE, 0, 0);
  else if (name == "btn_close_tip")
    HideTip();
}

LRESULT CMaskWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
  // The timer is killed first so that it hides the tip once instead of firing every 15 seconds.
  if (uMsg == WM_TIMER && wParam == kTipTimer) {
    KillTimer(GetHWND(), kTipTimer);
    HideTip();
    return 0;
  }
  if (uMsg == WM_MOVE) {
    // The main window keeps its top-left corner under the mask's.
    if (CWindowWnd* main = CWindowWnd::FromHandle(main_window_)) {
      RECT r = main->GetWindowRect();
      RECT me = GetWindowRect();
      // A main window that is already aligned is not moved. MoveWindow keeps its own width and
      // height.
      if (r.left != me.left || r.top != me.top)
        main->MoveWindow(me.left, me.top, r.width(), r.height());
    }
  }
  // Every message, including a handled WM_MOVE, is still passed on to the base dialog.
  bHandled = false;
  return 0;
}
