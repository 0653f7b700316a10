// Leaving the main window: the close button, the system's close, the tray
// exit, the retention offer asked first, and the shutdown.
#include "config/language_table.h"
#include "foundation/log.h"
#include "foundation/path.h"
#include "install/desktop_shortcut.h"
#include "install/qel_mgr.h"
#include "platform/known_folders.h"
#include "telemetry/window_telemetry.h"
#include "toolkit/label.h"
#include "toolkit/message_loop.h"
#include "ui/mask_wnd.h"
#include "ui/modal_box.h"
#include "ui/qel_wnd.h"
#include "ui/redeem_box_wnd.h"
#include "ui/tray_icon.h"

namespace {

// ApplyRetentionOffer's result code that picks the "not again" text. Any other non-zero code gets
// the generic failure text.
constexpr int kAlreadyClaimed = 366001;

}  // namespace

// Privacy mode on the progress page has its own close path, so it is checked before the page is
// looked at.
void QelWnd::OnCloseButton() {
  if (mgr_.IsPrivacyMode() && IsVisible("lay_download")) {
    OnClose_PrivacyMode_Download();
    return;
  }
  Page page = VisiblePage();
  if (page == Page::kStart) {
    telemetry_.ReportClick("install_init", "close", 0);
    // ShowRedeem returns 1 when the user went on installing (the window stays), 2 when the user
    // gave up, and -1 when no offer was shown.
    int rc = ShowRedeem();
    if (rc == 1)
      return;
    // The cancel question comes only when no offer was shown. A declined offer (2) goes straight
    // on to closing.
    if (rc == -1) {
      telemetry_.ReportPop("stop_downloading");
      MessageBoxParams box;
      box.icon = kBoxIconWarning;
      box.title = language_.GetLangText("cancel_title");
      box.content = language_.GetLangText("cancel_download_not_started");
      box.primary_text = language_.GetLangText("continue_to_install");
      box.gray_text = language_.GetLangText("TrayMenuTxt");
      box.style = 2;
      // The primary button means continue, and OnInstallClick may still ask for agreement.
      if (ShowBox(box) == kBoxPrimary) {
        telemetry_.ReportClick("stop_downloading", "stop_downloading_no", 0);
        OnInstallClick();
        return;
      }
    }
    telemetry_.ReportClick("stop_downloading", "stop_downloading_yes", 0);
    WaitForPrepare(500);
    SetCloseType(kCloseStartPage);
  } else if (page == Page::kError) {
    telemetry_.ReportClick("error_installation", "close_error_tips", 0);
    SetCloseType(kCloseErrorPage);
  } else if (page == Page::kProgress) {
    // The progress page has no close button of its own; the mask's close
    // comes here as a system close.
    OnSystemClose();
    return;
  }
  // The start and error pages hide first and then post WM_APP_EXIT, so the shutdown runs from the
  // message loop. A visible page of kNone also reaches here, with no close type set.
  ShowWindow(false, false);
  PostMessage(WM_APP_EXIT);
}

void QelWnd::OnSystemClose() {
  Page page = VisiblePage();
  if (page == Page::kProgress) {
    // In normal mode, or once the install phase has begun, a system close on the progress page
    // only hides to the tray.
    if (!mgr_.IsPrivacyMode() || IsInstallPhase()) {
      HideToTray();
      return;
    }
    // A box still open is asked to close, by a posted message, before the privacy-mode close runs.
    if (open_box_)
      open_box_->PostMessage(WM_CLOSE);
    OnClose_PrivacyMode_Download();
    return;
  }
  if (page != Page::kStart) {
    Exit(kCloseOtherPage);
    return;
  }
  telemetry_.ReportClick("install_init", "close", 0);
  int rc = ShowRedeem();
  if (rc == 1)
    return;
  // Unlike the close button, a system close with no offer shown asks for confirmation before
  // leaving.
  if (rc == -1 && !ConfirmLeaving())
    return;
  WaitForPrepare(500);
  Exit(kCloseStartPage);
}

void QelWnd::OnTrayExit() {
  Page page = VisiblePage();
  // Download-first is privacy mode before the install phase. Outside it, a tray exit on the
  // progress page only brings the window back.
  bool download_first = mgr_.IsPrivacyMode() && !IsInstallPhase();
  if (page == Page::kProgress && !download_first) {
    RestoreFromTray();
    return;
  }
  // The policy hears of the tray exit before every remaining path, including the privacy progress
  // path.
  policy_.RequestTrayExit();
  if (page == Page::kProgress) {
    OnTrayExit_PrivacyMode();
    return;
  }
  if (page == Page::kStart) {
    telemetry_.ReportClick("install_init", "tray_exit", 0);
    // The confirmation is asked only for a first install. Other installs leave at once.
    if (telemetry_.IsFirstInstall() && !ConfirmLeaving())
      return;
  }
  Exit(kCloseTrayExit);
}

// Returns true for the "ok" button and for any way of closing the box except the primary button,
// which keeps the window open.
bool QelWnd::ConfirmLeaving() {
  MessageBoxParams box;
  box.icon = kBoxIconWarning;
  box.content = language_.GetLangText("tipmsg_close");
  box.primary_text = language_.GetLangText("cancel");
  box.gray_text = language_.GetLangText("ok");
  box.style = 2;
  // The primary button keeps the window.
  return ShowBox(box) != kBoxPrimary;
}

// Kind 1 shows a text offer in a message box, and needs both a title and text. Kind 2 runs the
// redeem dialog, which collects an email. Any other kind, or a kind 1 offer missing its title or
// text, returns -1.
int QelWnd::ShowRedeem() {
  RetentionOffer offer = telemetry_.GetRetentionOffer();
  if (offer.kind == 1) {
    if (offer.title.empty() || offer.text.empty())
      return -1;
    telemetry_.ReportPop("recover_value");
    MessageBoxParams box;
    box.icon = kBoxIconNone;
    box.title = offer.title;
    box.content = offer.text;
    box.primary_text = language_.GetLangText("continue_to_install");
    box.gray_text = language_.GetLangText("give_up");
    box.style = 2;
    if (ShowBox(box) != kBoxPrimary) {
      telemetry_.ReportClick("recover_value", "give_up", 0);
      return 2;
    }
    telemetry_.ReportClick("recover_value", "continue", 0);
    // Going on but then declining the agreement still counts as giving up.
    if (!AgreedOrAsked())
      return 2;
    ContinueInstall();
    return 1;
  }
  if (offer.kind != 2)
    return -1;
  telemetry_.ReportPop("recover_benifits");
  // An empty text is only logged; the redeem dialog still shows.
  if (offer.text.empty())
    LOG_ERROR("[ERROR] strContent is empty");
  RedeemBoxHooks hooks;
  // has_consent repeats AgreedOrAsked's first test without asking. ask_consent maps agreement to 1
  // and refusal to 2.
  hooks.has_consent = [this] {
    auto* agree = FindControl<CCheckBoxUI>("cbx_agree");
    return mgr_.IsPrivacyMode() || (agree && agree->IsSelected());
  };
  hooks.ask_consent = [this] { return AgreedOrAsked() ? 1 : 2; };
  CRedeemBoxWnd redeem(language_, offer.text, hooks);
  box_open_ = true;
  int result = RunModalDialog(GetHWND(), redeem, false);
  box_open_ = false;
  // A confirmation without an email counts as giving up.
  if (result != kRedeemConfirmed || redeem.email().empty()) {
    telemetry_.ReportClick("recover_benifits", "give_up", 0);
    return 2;
  }
  telemetry_.ReportClick("recover_benifits", "continue", 0);
  ContinueInstall();
  StartApply(redeem.email());
  return 1;
}

void QelWnd::ContinueInstall() {
  // On the progress page the download already runs: starting it again
  // would ask the start page's questions once more.
  if (VisiblePage() != Page::kProgress)
    StartInstall();
}

void QelWnd::StartApply(const std::string& email) {
  // At most one apply: once the thread has been started and not joined, later calls return.
  if (apply_thread_.joinable())
    return;
  apply_thread_ = std::thread([this, email] {
    // The worker stores its result and posts the handling back through the bridge, so
    // OnApplyFinish reads apply_result_ on the window's thread.
    apply_result_ = telemetry_.ApplyRetentionOffer(email);
    bridge_.Post([this] { OnApplyFinish(); });
  });
}

void QelWnd::OnApplyFinish() {
  int code = apply_result_.load();
  // Zero is success, and nothing is shown.
  if (code == 0)
    return;
  telemetry_.ReportRedeemFailed("free_membership_benefits", code);
  std::string text =
      language_.GetLangText(code == kAlreadyClaimed ? "redeem_tip_not_again" : "redeem_tip_fail");
  // Without translucent windows the failure shows in a message box. Otherwise it is a tip on the
  // mask, which ShowMask creates first if needed.
  if (!UsesMask()) {
    MessageBoxParams box;
    box.icon = kBoxIconWarning;
    box.content = text;
    box.primary_text = language_.GetLangText("ok");
    ShowBox(box);
    return;
  }
  ShowMask();
  if (mask_ && mask_->IsAlive())
    mask_->ShowTip(text);
}

void QelWnd::OnAppExit() {
  // A second WM_APP_EXIT finds the flag set and does nothing.
  if (app_exit_done_)
    return;
  app_exit_done_ = true;
  bridge_.Close();
  // Under the lock, so that a worker between its check and its wait does
  // not miss the wake-up and sleep on through the shutdown.
  { std::lock_guard<std::mutex> hold(wait_lock_); }
  wake_.notify_all();
  CloseQEL();
  RemoveTrayIcon();
  PostQuitMessage(0);
}

void QelWnd::CloseQEL() {
  Page page = VisiblePage();
  // The window's own desktop shortcut is removed on the progress and after pages and in privacy
  // mode. Otherwise, unless the manager is in fork mode, a shortcut to this executable is created.
  if (page == Page::kProgress || IsVisible("lay_after") || mgr_.IsPrivacyMode()) {
    DeleteOwnDesktopShortcut();
  } else if (!mgr_.fork_mode()) {
    std::string self = OwnExecutablePath();
    CreateDesktopShortcut(std::string(FileNameOf(self)), FolderOf(self));
  }
  // Installers that still run are left to finish; nobody waits for them.
  mgr_.RequestStop();
  mgr_.StopDownTasks();
  telemetry_.SetTrackProperty("selectlang", language_.GetLangCode(mgr_.run_state().select_lang));
  // The tracking event is sent only when the task summary could be filled.
  if (mgr_.FillTaskSummary())
    telemetry_.SendTrackEvent(mgr_.IsPrivacyMode());
  telemetry_.StopAnalytics();
}

void QelWnd::HideToTray() {
  // No hiding while a modal box from this window is running.
  if (box_open_)
    return;
  if (!tray_)
    tray_ =
        std::make_unique<TrayIcon>(GetHWND(), icon_png_, language_.GetLangText("TrayMenuOpenTxt"));
  TrayPage page = VisiblePage() == Page::kProgress ? TrayPage::kProgress : TrayPage::kStart;
  std::string text = progress_.HideBalloonText(page, mgr_.IsInstallAllowed());
  // The mask's window goes along with the hide, or 0 when there is no mask or it is no longer
  // alive.
  HWND mask = mask_ && mask_->IsAlive() ? mask_->GetHWND() : 0;
  // A desktop without a notification area still has its window list: the
  // window goes there rather than staying in the user's way.
  if (!tray_->HideToTray(mgr_.config().ProductName, text, mask) && native())
    native()->Minimize();
}

void QelWnd::RestoreFromTray() {
  if (!tray_)
    return;
  HWND mask = mask_ && mask_->IsAlive() ? mask_->GetHWND() : 0;
  tray_->RestoreFromTray(mask, VisiblePage() == Page::kProgress);
}

void QelWnd::RemoveTrayIcon() {
  if (tray_)
    tray_->Remove();
}

void QelWnd::OnTrayNotify(WPARAM id, LPARAM mouse) {
  if (!tray_)
    return;
  // Only a click that asks for restoring brings the window back; other notifications are left to
  // the tray icon.
  if (tray_->OnNotify(id, mouse) == TrayClick::kRestore)
    RestoreFromTray();
}
