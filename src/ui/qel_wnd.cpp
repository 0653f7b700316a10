// The main window's set-up, its message table and its timers.
#include "ui/qel_wnd.h"

#include <strings.h>

#include "config/language_table.h"
#include "foundation/log.h"
#include "foundation/text.h"
#include "install/qel_mgr.h"
#include "telemetry/window_telemetry.h"
#include "toolkit/combo.h"
#include "toolkit/edit.h"
#include "toolkit/label.h"
#include "toolkit/progress.h"
#include "ui/mask_wnd.h"
#include "ui/modal_box.h"
#include "ui/tray_icon.h"
#include "ui/web_browser_ex.h"

namespace {

// The texts are read once, at construction; the model keeps them const, so a later language choice
// does not reach the progress texts or the tray tip.
ProgressTexts TextsFor(QelMgr& mgr, LanguageTable& language) {
  return ProgressTexts::FromLanguage(language, mgr.config().ProductName);
}

// The controls' texts from the language table.
constexpr std::pair<const char*, const char*> kControlTexts[] = {
    {"btn_install", "Btn_Install"},
    {"btn_run", "Btn_Run"},
    {"btn_settings", "Btn_Modify"},
    {"lbl_install_dir", "Lbl_InstallFolder"},
    {"lbl_language", "Lbl_selectlang"},
    {"lbl_install_failed", "install_failed"},
    {"lbl_tip1", "if_install_failed_tip"},
    {"lbl_tip2", "check_network"},
    {"lbl_tip3", "check_disk"},
    {"lbl_tip4", "retry"},
    {"btn_download_pkg", "download_pkg"},
    {"lbl_contact", "report_contact_tip"},
    {"btn_help", "get_help"},
    {"btn_send_report", "send_error_report"},
};

}  // namespace

// Download-first progress goes with the privacy mode, and the model's mode stays fixed for the
// window's life.
QelWnd::QelWnd(QelMgr& mgr, LanguageTable& language, IWindowTelemetry& telemetry)
    : CDialogWnd("skin.xml", "QEL"),
      mgr_(mgr),
      language_(language),
      telemetry_(telemetry),
      policy_(mgr.fork_mode()),
      checks_(mgr, language, telemetry, *this),
      progress_(mgr.IsPrivacyMode() ? ProgressMode::kDownloadFirst : ProgressMode::kNormal,
                TextsFor(mgr, language)) {
  mgr_.SetNotifyHandler(this);
}

// bridge_ is closed before the workers are joined, and the notify handler is cleared last. On the
// UI thread, ShowBox answers kBoxClosedBySystem once the bridge is closing.
QelWnd::~QelWnd() {
  bridge_.Close();
  JoinWorkers();
  mgr_.SetNotifyHandler(nullptr);
}

HWND QelWnd::CreateMain(const std::string& title, bool hidden) {
  // A hidden window is created without WS_VISIBLE at 600 × 400 and centred; only a visible one
  // gets ShowWindow.
  HWND hwnd = Create(0, title.c_str(), hidden ? 0 : WS_VISIBLE, 0, 0, 0, 600, 400);
  if (hwnd == 0)
    return 0;
  CenterWindow();
  if (!hidden)
    ShowWindow(true, true);
  return hwnd;
}

void QelWnd::BringToFront() {
  // A fork copy's window has the class and title of its host's and stays
  // hidden: a second installer that finds it instead brings up nothing.
  if (mgr_.fork_mode())
    return;
  // A window hidden to the tray comes back through RestoreFromTray instead of being shown here.
  if (tray_ && tray_->added()) {
    RestoreFromTray();
    return;
  }
  if (native() && native()->IsMinimized())
    native()->Restore();
  ShowWindow(true, true);
  SetForeground();
}

CControlUI* QelWnd::CreateControl(const char* pstrClass) {
  // The class name is compared without regard to case against the browser's interface name; any
  // other class gets nullptr here.
  if (strcasecmp(pstrClass, CWebBrowserExUI::kInterface.data()) == 0)
    return new CWebBrowserExUI();
  return nullptr;
}

void QelWnd::InitWindow() {
  // A window without a width yet falls back to the 600 it is created with.
  orig_width_ = GetWindowRect().right - GetWindowRect().left;
  if (orig_width_ <= 0)
    orig_width_ = 600;
  mgr_.SetMainWindow(GetHWND());
  if (auto* install = FindControl<CButtonUI>("btn_install"))
    install->SetEnabled(true);
  if (CControlUI* frame = FindControl("lbl_folder_bk"))
    frame->SetBkImage("file='folder_bk.png' corner='5,5,5,5'");
  if (CControlUI* edit = FindControl("edit_install_dir"))
    edit->SetPos(RECT{174, 404, 442, 428});
  // Room for "99.99%" in any of the fonts.
  if (CControlUI* value = FindControl("lbl_progress_value"))
    value->SetPos(RECT{462, 360, 542, 380});
  // The licence panel spans the whole window; only its own controls take
  // the mouse, so that the start page stays usable above it.
  if (CControlUI* panel = FindControl("lay_license"))
    panel->SetMouseEnabled(false);
  InitWebPanels();
  LayoutSettingsArea();
  // A language chosen in an earlier run is set before the list is filtered and the texts are
  // applied, so both use it.
  RunState& run = mgr_.run_state();
  if (!run.select_lang.empty())
    language_.set_current_language(run.select_lang);
  FilterLanglist(mgr_.config().Languages);
  if (auto* combo = FindControl<CComboUI>("cmb_language")) {
    // The drop box is 32 pixels per item plus 2, so five languages give 162.
    combo->SetDropBoxSize(SIZE{0, combo->GetCount() * 32 + 2});
    combo->SetItemSelectedBkColor(0xFF1398F0);
    combo->SetItemHotBkColor(0xFFAFDCFA);
    // The skin's combo pictures are not in the archive: a frame like the
    // folder field's shows where the list opens.
    combo->SetBorderSize(1);
    combo->SetBorderColor(0xFFCCCCCC);
  }
  ApplyTexts();
  ShowBeforePage();
  // With no remembered folder, the default is stored back into the run state.
  if (run.install_path.empty())
    run.install_path = mgr_.GetDefaultInstallFolder();
  setEditInstallFolder(run.install_path);
  // A companion offer agreed to in an earlier run stays agreed to; else the
  // skin's own state holds.
  auto* ext = FindControl<CCheckBoxUI>("cbx_ext_install");
  if (ext && !run.agree_ext_install.empty())
    ext->Selected(true, false);
  // Preparation is posted, so it starts after InitWindow returns. It is posted before the
  // privacy-mode return, so both modes prepare.
  PostMessage(WM_PREPARE_START);
  if (mgr_.IsPrivacyMode()) {
    InitWindow_PrivacyMode();
    return;
  }
  telemetry_.EnableTracking(mgr_.fork_mode());
  // Fork copies and resumed runs go straight to the download page. A fresh start reports the pop
  // and loads the licence page from a 10 ms timer, after set-up ends.
  if (mgr_.fork_mode()) {
    telemetry_.SetTrackProperty("isjoinexp", "1");
    PostMessage(WM_DOWNLOAD_START);
  } else if (run.resumed()) {
    telemetry_.SetTrackProperty("resumedown", "1");
    PostMessage(WM_DOWNLOAD_START);
  } else {
    telemetry_.ReportPop("install_init");
    ::SetTimer(GetHWND(), kLicenseTimer, 10);
  }
  // A FoldBottom of "0" opens the extended area from the start.
  if (mgr_.config().FoldBottom == "0")
    ShowExtendAera(1);
  LayoutAgreement();
}

void QelWnd::ApplyTexts() {
  for (const auto& [control, item] : kControlTexts)
    SetControlText(control, language_.GetLangText(item));
  if (auto* bar = FindControl<CProgressUI>("progress_download"))
    bar->SetValue(0);
  SetControlText("lbl_progress_tip", "");
  SetControlText("lbl_progress_value", "");
  if (auto* contact = FindControl<CEditUI>("edit_contact"))
    contact->SetTipValue(language_.GetLangText("contact_tip"));
  if (auto* remark = FindControl<CEditUI>("edit_remark"))
    remark->SetTipValue(language_.GetLangText("remark_tip"));
  SetControlText("lbl_agree", language_.GetLangText("main_privacy_tip"));
  SetControlText("btn_privacy", language_.GetLangText("privacy_wnd_privacy"));
  SetControlText("lbl_and", language_.GetLangText("privacy_wnd_and"));
  SetControlText("btn_eula", language_.GetLangText("privacy_wnd_eula"));
  SetControlText("lbl_tail", language_.GetLangText("main_privacy_tip_tail"));
  // The error page's links are as wide as their texts in this font.
  for (const char* link : {"btn_help", "btn_download_pkg"}) {
    if (CControlUI* control = FindControl(link)) {
      // Links only ever grow: a text 90 pixels wide gives 94, which is kept only when it is wider
      // than the fixed width.
      int width = control->MeasureTextSize().cx + 4;
      if (width > control->GetFixedWidth())
        control->SetFixedWidth(width);
    }
  }
}

void QelWnd::Notify(TNotifyUI& msg) {
  // Language picks and contact edits are handled here; every other notification goes to the base
  // class.
  if (msg.sType == kNotifyItemSelect && msg.pSender && msg.pSender->GetName() == "cmb_language") {
    OnLanguageSelected();
    return;
  }
  if (msg.sType == kNotifyTextChanged && msg.pSender && msg.pSender->GetName() == "edit_contact") {
    OnContactChanged();
    return;
  }
  CDialogWnd::Notify(msg);
}

LRESULT QelWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_MOVE:
      // The mask follows the window's top-left corner and keeps its own size.
      if (mask_ && mask_->IsAlive()) {
        RECT rect = GetWindowRect();
        RECT mask = mask_->GetWindowRect();
        mask_->MoveWindow(rect.left, rect.top, mask.right - mask.left, mask.bottom - mask.top);
      }
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // The focus flag feeds the attention timer, which stops blinking while the window is visible
      // and focused.
      has_focus_ = uMsg == WM_SETFOCUS;
      break;
    // These return 0 without reaching the base class, so a double click on the caption does
    // nothing.
    case WM_NCLBUTTONDBLCLK:
    case 0x8001:
      return 0;
    case WM_TIMER:
      OnTimer(wParam);
      return 0;
    default:
      break;
  }
  return CDialogWnd::HandleMessage(uMsg, wParam, lParam);
}

LRESULT QelWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
  switch (uMsg) {
    case WM_COPYDATA:
      OnCopyData(lParam);
      // bHandled is false, so the base class still processes WM_COPYDATA after the event is
      // recorded.
      bHandled = false;
      return 0;
    case WM_COMMAND:
      // The tray menu's Open, and a second copy of the installer.
      if (wParam == ID_TRAY_OPEN)
        BringToFront();
      else if (wParam == ID_TRAY_EXIT)
        OnTrayExit();
      else
        bHandled = false;
      return 0;
    case WM_INSTALL_PROGRESS:
      // Other processes post this message, so percentages above 100 are dropped. The value goes
      // both to the workers' copy and to the model.
      if (wParam <= 100) {
        install_percent_ = static_cast<int>(wParam);
        progress_.OnInstallProgress(wParam);
      }
      return 0;
    case WM_PREPARE_START:
      StartPrepareThread();
      return 0;
    case WM_DOWNLOAD_START:
      ShowDownloadPage();
      return 0;
    case WM_INSTALL_SUCCESS:
      OnInstallSuccess();
      return 0;
    case WM_PREPARE_AND_DOWNLOAD:
      // Posted in this order, preparation starts before the download page is shown.
      PostMessage(WM_PREPARE_START);
      PostMessage(WM_DOWNLOAD_START);
      return 0;
    case WM_BANNER_SHOW:
      OnBannerShow();
      return 0;
    case WM_BANNER_LOAD:
      OnBannerLoad();
      return 0;
    case WM_MASK_MINIMIZE:
      // Minimising from the mask is ignored while a box or the folder dialog is up.
      if (!box_open_ && !path_dialog_open_)
        HideToTray();
      return 0;
    case WM_MASK_CLOSE:
      // In privacy mode, a close from the mask waits while a box is up; otherwise it is an
      // ordinary close request.
      if (!mgr_.IsPrivacyMode())
        OnSystemClose();
      else if (!box_open_)
        OnClose_PrivacyMode_Download();
      return 0;
    case WM_APPLY_FINISH:
      OnApplyFinish();
      return 0;
    case WM_APP_EXIT:
      OnAppExit();
      return 0;
    case WM_TRAY_NOTIFY:
      OnTrayNotify(wParam, lParam);
      return 0;
    default:
      bHandled = false;
      return 0;
  }
}

LRESULT QelWnd::OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
  POINT pt = ScreenToClient(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
  CControlUI* control = paint_manager_.FindControl(pt);
  // A disabled background picture lets the press through to its layout.
  while (control && !control->IsEnabled() && control->GetParent())
    control = control->GetParent();
  static constexpr std::string_view kDragAreas[] = {"lay_main",     "lay_caption",     "lay_before",
                                                    "lay_download", "lay_downloading", "lay_after",
                                                    "lay_failed",   "ExtLayout"};
  // Only a press that lands on one of these layouts, after the walk up, drags the window; enabled
  // child controls stay client area.
  if (control) {
    for (std::string_view name : kDragAreas) {
      if (control->GetName() == name)
        return HTCAPTION;
    }
  }
  (void)uMsg;
  (void)wParam;
  (void)bHandled;
  return HTCLIENT;
}

bool QelWnd::ResponseDefaultKeyEvent(WPARAM wParam) {
  // Escape is swallowed; Enter goes on to the default button.
  return wParam == VK_ESCAPE;
}

LRESULT QelWnd::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
  // The low four bits of wParam are masked off before comparing with SC_CLOSE, since the system
  // uses them.
  if ((wParam & 0xFFF0) == SC_CLOSE) {
    OnSystemClose();
    return 0;
  }
  return CDialogWnd::OnSysCommand(uMsg, wParam, lParam, bHandled);
}

LRESULT QelWnd::OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
  // The system's own close is a close request like the others.
  (void)uMsg;
  (void)wParam;
  (void)lParam;
  OnSystemClose();
  bHandled = true;
  return 0;
}

void QelWnd::OnTimer(uint64_t id) {
  if (id == kProgressTimer) {
    OnProgressTick();
  } else if (id == kAttentionTimer) {
    OnAttentionTick();
  } else if (id == kProgressCheckTimer) {
    ProgressCheckTimerProc();
  } else if (id == kLicenseTimer) {
    ::KillTimer(GetHWND(), kLicenseTimer);
    if (auto* license = FindControl<CWebBrowserExUI>("web_license"))
      license->Navigate(mgr_.config().Url_License);
  }
}

void QelWnd::OnAttentionTick() {
  if (IsWindowVisible() && has_focus_) {
    blink_count_ = 0;
    SetUrgent(false);
    return;
  }
  // Each tick while the window is hidden or unfocused counts up. Ticks 6, 8, 10 and 12 set the
  // urgent state and ticks 7, 9 and 11 clear it. Tick 12 also resets the count, so ticks 1 to 5 of
  // the next round leave the state set.
  ++blink_count_;
  if (blink_count_ >= 6)
    SetUrgent(blink_count_ % 2 == 0);
  if (blink_count_ > 11)
    blink_count_ = 0;
}

void QelWnd::OnProgressTick() {
  TickInputs in;
  in.install_time = static_cast<int>(mgr_.install_time_estimate());
  in.package_size = static_cast<uint64_t>(mgr_.remote_package_size());
  in.install_allowed = mgr_.IsInstallAllowed();
  in.box_open = box_open_;
  in.path_dialog_open = path_dialog_open_;
  ProgressView view = progress_.Tick(in);
  // The workers read the shown value from this atomic copy, not from the model.
  progress_shown_ = progress_.shown();
  // Privacy mode locks the install phase before the early return, so the lock still happens while
  // the folder dialog is open.
  if (mgr_.IsPrivacyMode())
    LockInstallPhase();
  // Without a page update, the tray tip is left as it is too.
  if (!view.page_updated)
    return;
  if (auto* bar = FindControl<CProgressUI>("progress_download"))
    bar->SetValue(view.bar);
  SetControlText("lbl_progress_value", view.percent_text);
  SetControlText("lbl_progress_tip", view.time_text);
  SetControlVisible("lbl_wait_for_time_tip", false);
  if (tray_ && !view.tray_tip.empty())
    tray_->UpdateTip(view.tray_tip);
}

void QelWnd::OnCopyData(LPARAM lParam) {
  const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
  if (!copy || !copy->lpData || copy->cbData == 0)
    return;
  // UTF-16 text of exactly the bytes received; an odd count is no text.
  if (copy->cbData % 2 != 0) {
    LOG_ERROR("[ERROR] copy data refused, odd length=[%u].", static_cast<unsigned>(copy->cbData));
    return;
  }
  std::string_view bytes(static_cast<const char*>(copy->lpData), copy->cbData);
  std::string text = CharsetToWide(bytes, "UTF-16LE");
  // Trailing NUL characters are dropped: 8 bytes holding "ab" and two NULs give "ab".
  while (!text.empty() && text.back() == '\0')
    text.pop_back();
  if (!text.empty())
    telemetry_.AddPageEvent(text);
}

void QelWnd::SetCloseType(int type) {
  telemetry_.SetTrackPropertyInt("closetype", type);
}

void QelWnd::Exit(int close_type) {
  // The close type is recorded before the exit message is posted.
  SetCloseType(close_type);
  PostMessage(WM_APP_EXIT);
}

int QelWnd::ShowBox(MessageBoxParams params) {
  if (!IsUiThread()) {
    // From a worker, the same call runs on the UI thread through the bridge, with
    // kBoxClosedBySystem given as the alternative result.
    return bridge_.Call<int>([this, params] { return ShowBox(params); }, kBoxClosedBySystem);
  }
  if (bridge_.closing())
    return kBoxClosedBySystem;
  return RunBox(std::move(params), nullptr);
}

int QelWnd::RunBox(MessageBoxParams params, CMessageBoxWnd** slot) {
  // An empty title takes the default for the box's icon.
  if (params.title.empty())
    params.title = DefaultBoxTitle(language_, params.icon);
  // A box without its own close button keeps the mask's caption buttons
  // out of reach while it is up.
  bool hide_mask = !params.show_close && mask_ && mask_->IsAlive() && mask_->IsWindowVisible();
  if (hide_mask)
    mask_->ShowWindow(false, false);
  CMessageBoxWnd box(std::move(params));
  // Boxes can nest: the outer box is saved and put back afterwards, and box_open_ stays true while
  // an outer box is still up. The box lives on this stack frame, so open_box_ and *slot are reset
  // before returning.
  CMessageBoxWnd* outer = open_box_;
  open_box_ = &box;
  if (slot)
    *slot = &box;
  box_open_ = true;
  int result = RunModalDialog(GetHWND(), box, false);
  box_open_ = outer != nullptr;
  open_box_ = outer;
  if (slot)
    *slot = nullptr;
  // The mask comes back only if it still exists and the visible window still shows the progress
  // page.
  if (hide_mask && mask_->IsAlive() && IsWindowVisible() && VisiblePage() == Page::kProgress)
    mask_->ShowWindow(true, false);
  return result;
}

void QelWnd::OnInstallFolderChanged() {
  // Both folder fields, the space information and the installer's storage folder follow the new
  // path in the run state.
  const std::string& path = mgr_.run_state().install_path;
  setEditInstallFolder(path);
  setEditInstallPathDownload(path);
  UpdateSpaceInfo_PrivacyPostpone();
  mgr_.UpdateInstallerStorageFolder();
}

void QelWnd::EnableTracking() {
  telemetry_.EnableTracking(mgr_.fork_mode());
}
