// What the main window's buttons, check boxes, list and fields do.
#include <chrono>

#include "config/language_table.h"
#include "foundation/log.h"
#include "foundation/path.h"
#include "install/qel_mgr.h"
#include "telemetry/window_telemetry.h"
#include "toolkit/combo.h"
#include "toolkit/edit.h"
#include "toolkit/label.h"
#include "toolkit/message_loop.h"
#include "ui/dialog_analytics.h"
#include "ui/modal_box.h"
#include "ui/privacy_box_wnd.h"
#include "ui/qel_wnd.h"

// Routes a click by the sender's name. Three names open or close the settings area, and three
// others go to the privacy-mode install area. OnAgreementLink gets 2 for the EULA and 3 for the
// privacy policy, matching ShowExtendAera's panel flags. A sender with no name that matches does
// nothing.
void QelWnd::OnClick(TNotifyUI& msg) {
  if (!msg.pSender)
    return;
  const std::string& name = msg.pSender->GetName();
  if (name == "btn_close") {
    OnCloseButton();
  } else if (name == "btn_minimal") {
    HideToTray();
  } else if (name == "btn_install") {
    OnInstallClick();
  } else if (name == "btn_settings" || name == "btn_downIcon" || name == "btn_upIcon") {
    OnSettingsClick();
  } else if (name == "btn_eula") {
    OnAgreementLink(2);
  } else if (name == "btn_privacy") {
    OnAgreementLink(3);
  } else if (name == "btn_select_dir") {
    OnSelectDir();
  } else if (name == "btn_run") {
    ExecuteRunProduct();
  } else if (name == "btn_download_pkg") {
    telemetry_.ReportClick("error_installation", "re-download", 0);
    SetCloseType(kCloseForkFailed);
    mgr_.OpenPackagePage();
  } else if (name == "btn_help") {
    telemetry_.ReportClick("error_installation", "help", 0);
    mgr_.OpenHelpPage();
  } else if (name == "btn_send_report") {
    OnSendReport();
  } else if (name == "btn_settingPrivacy" || name == "btn_downIconPrivacy" ||
             name == "btn_upIconPrivacy") {
    OnInstallAreaClick(name);
  } else if (name == "btn_change_path_download") {
    OnChangePathDownload_PrivacyPostpone();
  }
}

void QelWnd::OnInstallClick() {
  // A second click while the first one waits for the preparation.
  if (waiting_for_prepare_)
    return;
  // The install button waits with a limit of 5000, where the settings and agreement links wait
  // 500. StartInstall then waits again with the same limit before running the checks.
  WaitForPrepare(5000);
  telemetry_.ReportClick("install_init", "install", 0);
  if (AgreedOrAsked())
    StartInstall();
}

// Returns true at once when the agreement box is ticked or privacy mode is on. Otherwise it runs
// the privacy dialog modally, and on agreement it ticks the box so the next call passes without
// asking. If the skin has no check box, agreement still counts but is asked for again on each
// call.
bool QelWnd::AgreedOrAsked() {
  auto* agree = FindControl<CCheckBoxUI>("cbx_agree");
  if ((agree && agree->IsSelected()) || mgr_.IsPrivacyMode())
    return true;
  InstallDialogAnalytics analytics(telemetry_);
  PrivacyBoxLinks links;
  links.privacy_url = mgr_.GetPrivacyUrl();
  links.eula_url = mgr_.GetEulaUrl();
  links.open_url = [this](const std::string& url) { mgr_.OpenUrl(url, false); };
  CPrivacyBoxWnd box(language_, analytics, links);
  // HideToTray reads this flag and does nothing while the dialog is up.
  box_open_ = true;
  int result = RunModalDialog(GetHWND(), box, false);
  box_open_ = false;
  if (result == kPrivacyAgree && agree)
    agree->Selected(true, false);
  return result == kPrivacyAgree;
}

// The download does not start here. WM_DOWNLOAD_START is posted only when the checks pass, so the
// start runs later from the message loop.
void QelWnd::StartInstall() {
  ::KillTimer(GetHWND(), kAttentionTimer);
  SetUrgent(false);
  WaitForPrepare(5000);
  if (checks_.Run())
    PostMessage(WM_DOWNLOAD_START);
}

void QelWnd::OnSettingsClick() {
  // Collapses when the window already stands at the settings height and expands otherwise. With no
  // companion text the target is 440 plus the language row; with companion text it is 472 plus the
  // row.
  ShowExtendAera(SettingsHeight() == window_height_ ? 0 : 1);
  WaitForPrepare(500);
  telemetry_.ReportClick("install_init", "settings", 0);
}

void QelWnd::OnAgreementLink(int panel) {
  telemetry_.ReportClick("install_init", panel == 2 ? "eula" : "privacy_policy", 0);
  WaitForPrepare(500);
  std::string url = panel == 2 ? mgr_.GetEulaUrl() : mgr_.GetPrivacyUrl();
  // Only when the manager has no address for the document does the click fall back to the
  // in-window licence panel.
  if (!url.empty()) {
    mgr_.OpenUrl(url, false);
    return;
  }
  ToggleLicensePanel(panel);
}

void QelWnd::OnSelectDir() {
  std::string chosen = BrowseForFolder(GetHWND(), language_.GetLangText("SelectFolderTip"));
  // An empty result means the folder dialog was cancelled. NormalizeFolder can also return empty,
  // and that skips the update the same way.
  if (!chosen.empty())
    chosen = NormalizeFolder(chosen);
  if (!chosen.empty() && checks_.CheckAdminPath(chosen)) {
    RunState& run = mgr_.run_state();
    // The path is stored with its trailing slash before the field, the path check, the storage
    // folder and the install parameters are updated, so each of them sees the new folder.
    run.install_path = WithTrailingSlash(chosen);
    setEditInstallFolder(run.install_path);
    checks_.CheckInstallPath();
    mgr_.UpdateInstallerStorageFolder();
    mgr_.BuildInstallPara(language_.GetLangCode(language_.current_language()));
  }
  // The click is reported whether or not a folder was taken.
  telemetry_.ReportClick("install_init", "change_install_location", 0);
}

void QelWnd::OnLanguageSelected() {
  auto* combo = FindControl<CComboUI>("cmb_language");
  if (!combo || combo->GetCurSel() < 0)
    return;
  std::string name = combo->GetItemText(combo->GetCurSel());
  mgr_.run_state().select_lang = name;
  // Only the product's language changes; the installer keeps its texts.
  language_.set_current_language(name);
}

void QelWnd::OnContactChanged() {
  auto* contact = FindControl<CEditUI>("edit_contact");
  auto* send = FindControl<CButtonUI>("btn_send_report");
  if (!contact || !send)
    return;
  std::string text = contact->GetText();
  // A field holding only spaces counts as empty. For example, "  " disables the button, while a
  // tab counts as text.
  bool has_text = text.find_first_not_of(' ') != std::string::npos;
  send->SetEnabled(has_text);
}

void QelWnd::OnSendReport() {
  telemetry_.ReportClick("error_installation", "send_error_report", 0);
  mgr_.FillTaskSummary();
  SupportTicket ticket;
  CControlUI* remark = FindControl("edit_remark");
  CControlUI* contact = FindControl("edit_contact");
  ticket.contact = contact ? contact->GetText() : "";
  ticket.product_id = telemetry_.GetTrackProperty("product_id");
  // The property name is used as it stands. When it yields nothing, the xmlprodcutver property
  // fills the version.
  ticket.product_version = telemetry_.GetTrackProperty("prodcutver");
  if (ticket.product_version.empty())
    ticket.product_version = telemetry_.GetTrackProperty("xmlprodcutver");
  std::string down_code = telemetry_.GetTrackProperty("downcode");
  std::string install_code = telemetry_.GetTrackProperty("installcode");
  ticket.title = "QEL Install Failed";
  // For example, down code "12" and an empty install code give "download error_code=[ 12 ];install
  // error_code=[  ]." followed by blank lines, the remark, and two more line breaks.
  ticket.body = "download error_code=[ " + down_code + " ];" + "install  error_code=[ " +
                install_code + " ].\r\n\r\n" + (remark ? remark->GetText() : "") + "\r\n\r\n";
  // The installer log is attached only for a real install code: one that is neither empty nor "0".
  ticket.with_installer_log = !install_code.empty() && install_code != "0";
  ShowWindow(false, false);
  auto start = std::chrono::steady_clock::now();
  bool sent = telemetry_.SendSupportTicket(ticket);
  auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
  if (sent) {
    telemetry_.ReportPop("error_sent_log");
    // The thanks box shows only when the send took 10 seconds or less. A slower send exits
    // silently, and so does a failed one, all with kCloseReportSent.
    if (seconds.count() <= 10) {
      MessageBoxParams box;
      box.icon = kBoxIconSuccess;
      box.content = language_.GetLangText("reported_tip");
      box.primary_text = language_.GetLangText("ok");
      box.show_close = true;
      box.style = 0;
      ShowBox(box);
    }
  } else {
    LOG_ERROR("[ERROR] report error log failed!");
  }
  Exit(kCloseReportSent);
}

void QelWnd::ExecuteRunProduct() {
  ::KillTimer(GetHWND(), kAttentionTimer);
  telemetry_.ReportClick("downloader_finish", "start_product", 0);
  // Disabling the button keeps a second click from starting the product twice while this handler
  // runs.
  if (auto* run = FindControl<CButtonUI>("btn_run"))
    run->SetEnabled(false);
  ShowWindow(false, false);
  RemoveTrayIcon();
  // The install page opens only if the product started. The pause and the success exit follow
  // either way.
  if (mgr_.StartupProduct())
    mgr_.OpenInstallPage();
  Sleep(timings_.success_pause_ms);
  Exit(kCloseSuccess);
}
