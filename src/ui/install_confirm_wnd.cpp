/*
 * The installation-folder confirmation box. A one-second timer counts down from 10, showing the
 * rest on the install button. At zero it confirms and closes with code 1, as a press on install
 * does. Browsing stops the countdown while the picker is open. It then restarts without resetting
 * the seconds left. Closing the window also sets `confirmed_`.
 */
#include "ui/install_confirm_wnd.h"

#include <algorithm>
#include <cstdio>

#include "foundation/path.h"
#include "install/qel_mgr.h"
#include "toolkit/message_loop.h"
#include "ui/install_folder.h"

namespace {

// The install button's right edge (420) minus the title's left edge (106): 314 pixels.
constexpr int kTitleWidth = 420 - 106;

}  // namespace

InstallConfirmFolder InstallConfirmFolderOf(QelMgr& manager) {
  return InstallConfirmFolder{manager.run_state().install_path, manager.config().ProductBrand,
                              manager.GetStartupProductName()};
}

CInstallConfirmWnd::CInstallConfirmWnd(LanguageTable& language, InstallConfirmFolder folder)
    : CDialogWnd("installconfirm.xml", "qel_installconfirm"),
      language_(language),
      folder_(std::move(folder)) {}

std::string CInstallConfirmWnd::PathText() const {
  return InstallFolderDisplay(folder_.folder, folder_.brand, folder_.product_folder);
}

void CInstallConfirmWnd::InitWindow() {
  SetControlText("lbl_title", language_.GetLangText("change_install_location"));
  SetControlText("edit_path", PathText());
  // The countdown text is set before Layout, so the install button is measured with its "(10s)"
  // suffix.
  ShowCountdown();
  Layout();
  StartCountdown();
}

void CInstallConfirmWnd::Layout() {
  GetPaintManager().SetRoundCorner(12, 12);
  if (CControlUI* title = FindControl("lbl_title"))
    title->SetWordBreak(true);
  // A 390-pixel title would run past the 450-pixel window; it wraps where
  // the install button ends instead.
  int h = ControlTextSize("lbl_title", kTitleWidth).cy;
  PlaceControl("lbl_title", 106, 22, kTitleWidth, h);
  PlaceControl("lab_icon", 30, 22, 56, 56);
  // E.g. a 20-pixel title puts the folder row at 66 and the install button at 126, in a window of
  // max(166, 172) = 172.
  int y = h + 46;
  PlaceControl("lbl_folder_bk", 106, y, 390 - 106, 32);
  PlaceControl("edit_path", 107, y + 1, 361 - 107, 30);
  PlaceControl("line_browse", 358, y, 1, 32);
  PlaceControl("btn_browse", 361, y + 4, 24, 24);
  // The button's text width plus 30, kept between 92 and 390 pixels, right-aligned at x = 420.
  int width = std::clamp(ControlTextSize("btn_install").cx + 30, 92, 390);
  PlaceControl("btn_install", 420 - width, h + 106, width, 28);
  ResizeDialog(450, std::max(166, h + 152));
}

void CInstallConfirmWnd::ShowCountdown() {
  char text[256];
  snprintf(text, sizeof(text), "%s (%ds)", language_.GetLangText("Btn_Install").c_str(),
           remaining_);
  SetControlText("btn_install", text);
}

void CInstallConfirmWnd::StartCountdown() {
  // If SetTimer fails, `timer_running_` stays false and StopCountdown skips KillTimer.
  timer_running_ = SetTimer(GetHWND(), kCountdownTimer, kCountdownPeriodMs);
}

void CInstallConfirmWnd::StopCountdown() {
  if (timer_running_)
    KillTimer(GetHWND(), kCountdownTimer);
  timer_running_ = false;
}

void CInstallConfirmWnd::OnTick() {
  // Keeps the count from going below zero.
  if (remaining_ > 0)
    --remaining_;
  ShowCountdown();
  if (remaining_ == 0) {
    StopCountdown();
    confirmed_ = true;
    CloseWithCode(1);
  }
}

LRESULT CInstallConfirmWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
  // Ticks that were queued before the timer stopped are dropped.
  if (uMsg == WM_TIMER && wParam == kCountdownTimer) {
    if (timer_running_)
      OnTick();
    return 0;
  }
  bHandled = false;
  return 0;
}

void CInstallConfirmWnd::OnClick(TNotifyUI& msg) {
  const std::string& name = msg.pSender->GetName();
  if (name == "btn_install") {
    StopCountdown();
    confirmed_ = true;
    CloseWithCode(1);
  } else if (name == "btn_browse") {
    OnBrowse();
  }
}

void CInstallConfirmWnd::OnBrowse() {
  StopCountdown();
  std::string chosen = BrowseForFolder(GetHWND(), language_.GetLangText("change_install_location"));
  if (!chosen.empty()) {
    // The picked folder always gets a trailing "/", so InstallFolderDisplay can join parts
    // directly.
    folder_.folder = WithTrailingSlash(chosen);
    SetControlText("edit_path", PathText());
  }
  // The countdown resumes only if the window still exists once the picker returns.
  if (IsAlive())
    StartCountdown();
}

LRESULT CInstallConfirmWnd::OnClose(UINT, WPARAM, LPARAM, bool& bHandled) {
  StopCountdown();
  confirmed_ = true;
  // Leaving bHandled false lets the base class go on closing the window.
  bHandled = false;
  return 0;
}
