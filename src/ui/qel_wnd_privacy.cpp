// Download-first mode: the window opens on the progress page and downloads
// at once. The folder and the disk space move into an install area below
// the bar; the folder may change only until the installation begins, and an
// optional confirmation asks for the folder once before it does.
#include "ui/qel_wnd_privacy.h"

#include <cstdio>

#include "config/language_table.h"
#include "foundation/log.h"
#include "foundation/path.h"
#include "install/qel_mgr.h"
#include "telemetry/window_telemetry.h"
#include "toolkit/label.h"
#include "toolkit/message_loop.h"
#include "ui/install_confirm_wnd.h"
#include "ui/install_folder.h"
#include "ui/lang_format.h"
#include "ui/modal_box.h"
#include "ui/qel_wnd.h"

namespace {

constexpr uint32_t kSpaceEnoughColor = 0xFF7A7B7F;
constexpr uint32_t kSpaceShortColor = 0xFFFF0000;
constexpr int kAreaClosedHeight = 400;
constexpr int kAreaOpenHeight = 456;
constexpr int kArrowLeft = 580;  // where the skin puts the area's arrows

// What the install area shows only while it is open.
constexpr const char* kAreaControls[] = {
    "lbl_install_path_download", "lbl_folder_bk_path_download", "edit_install_path_download",
    "line_change_path_download", "btn_change_path_download",    "lbl_space_info",
};

}  // namespace

std::string FormatDiskSize(uint64_t bytes) {
  char text[40];
  if ((bytes >> 32) != 0 || bytes > 0x3FFFFFFF)
    snprintf(text, sizeof(text), "%.2f GB", static_cast<double>(bytes) / (1 << 30));
  else if (bytes > 0xFFFFF)
    snprintf(text, sizeof(text), "%.2f MB", static_cast<double>(bytes) / (1 << 20));
  else if (bytes > 1023)
    snprintf(text, sizeof(text), "%.2f KB", static_cast<double>(bytes) / (1 << 10));
  else
    snprintf(text, sizeof(text), "%llu B", static_cast<unsigned long long>(bytes));
  return text;
}

SpaceLine MakeSpaceLine(const std::string& pattern,
                        int64_t package_size,
                        int64_t required,
                        int64_t available) {
  SpaceLine line;
  line.color = available >= required ? kSpaceEnoughColor : kSpaceShortColor;
  if (package_size <= 0)
    return line;
  auto size = [](int64_t bytes) { return FormatDiskSize(bytes > 0 ? bytes : 0); };
  line.text = FormatLangText(pattern, {size(required), size(available)});
  return line;
}

void QelWnd::InitWindow_PrivacyMode() {
  SetControlVisible("lay_before", false);
  SetControlVisible("lay_download", true);
  RunState& run = mgr_.run_state();
  // A resumed download keeps the folder it was started for.
  if (!run.resumed() || run.install_path.empty())
    run.install_path = mgr_.GetDefaultInstallFolder();
  InitDownloadPageControls_PrivacyMode();
  if (run.select_lang.empty())
    run.select_lang = language_.current_language();
  // Downloading counts as agreeing.
  telemetry_.EnableTracking(mgr_.fork_mode());
  telemetry_.SetTrackProperty("isjoinexp", "1");
  if (!mgr_.config().BannerImg.empty())
    PostMessage(WM_BANNER_LOAD);
  PostMessage(WM_DOWNLOAD_START);
}

void QelWnd::InitDownloadPageControls_PrivacyMode() {
  SetControlText("btn_settingPrivacy", language_.GetLangText("Btn_Modify"));
  SetControlVisible("btn_settingPrivacy", true);
  if (CControlUI* settings = FindControl("btn_settingPrivacy")) {
    // The text ends before the arrow, in any language.
    int width = settings->MeasureTextSize().cx + 4;
    settings->SetPos(RECT{kArrowLeft - 4 - width, 374, kArrowLeft - 4, 394});
  }
  SetControlVisible("btn_downIconPrivacy", true);
  SetControlVisible("btn_upIconPrivacy", false);
  SetControlText("lbl_install_path_download", language_.GetLangText("Lbl_InstallFolder"));
  for (const char* name : kAreaControls)
    SetControlVisible(name, false);
  if (CControlUI* change = FindControl("btn_change_path_download"))
    change->SetEnabled(true);
  // The skin's space line runs past the window's edge.
  if (CControlUI* space = FindControl("lbl_space_info"))
    space->SetPos(RECT{171, 432, orig_width_ - 16, 447});
  setEditInstallPathDownload(mgr_.run_state().install_path);
  UpdateSpaceInfo_PrivacyPostpone();
  for (const char* name : {"btn_close", "btn_minimal"}) {
    if (CControlUI* button = FindControl(name)) {
      button->SetVisible(true);
      button->SetEnabled(true);
    }
  }
}

void QelWnd::showInstallArea_PrivacyMode(bool expanded) {
  if (!mgr_.IsPrivacyMode())
    return;
  int height = expanded ? kAreaOpenHeight : kAreaClosedHeight;
  ResizeHeight(height);
  if (CControlUI* page = FindControl("lay_download"))
    page->SetPos(RECT{0, 0, orig_width_, height});
  // Without a see-through mask the window keeps its own caption buttons.
  SetControlVisible("lay_caption", expanded || !UsesMask());
  SetControlVisible("btn_downIconPrivacy", !expanded);
  SetControlVisible("btn_upIconPrivacy", expanded);
  if (!expanded && IsWindowVisible() && UsesMask())
    ShowMask();
  ApplyCaptionButtons();
  for (const char* name : kAreaControls)
    SetControlVisible(name, expanded);
  if (!expanded)
    return;
  if (CControlUI* change = FindControl("btn_change_path_download"))
    change->SetEnabled(!IsInstallPhase());
  UpdateSpaceInfo_PrivacyPostpone();
}

void QelWnd::OnInstallAreaClick(const std::string& name) {
  // A second click while the first one waits for the preparation.
  if (waiting_for_prepare_)
    return;
  WaitForPrepare(500);
  if (name == "btn_settingPrivacy") {
    area_expanded_ = !area_expanded_;
    showInstallArea_PrivacyMode(area_expanded_);
  } else {
    // The arrows leave the remembered state as it is.
    showInstallArea_PrivacyMode(name == "btn_downIconPrivacy");
  }
}

void QelWnd::OpenInstallArea() {
  if (!IsUiThread()) {
    bridge_.Run([this] { OpenInstallArea(); });
    return;
  }
  showInstallArea_PrivacyMode(true);
}

void QelWnd::setEditInstallPathDownload(const std::string& base) {
  SetControlText(
      "edit_install_path_download",
      InstallFolderDisplay(base, mgr_.config().ProductBrand, mgr_.GetStartupProductName()));
}

void QelWnd::UpdateSpaceInfo_PrivacyPostpone() {
  if (!mgr_.IsPrivacyMode() || !FindControl("lbl_space_info") ||
      !FindControl("edit_install_path_download"))
    return;
  const std::string& path = mgr_.run_state().install_path;
  if (path.empty()) {
    SetControlText("lbl_space_info", "");
    return;
  }
  int64_t required = 0;
  int64_t available = 0;
  if (!mgr_.GetInstallSpace(path, &required, &available)) {
    LOG_ERROR("[ERROR] UpdateSpaceInfo_PrivacyPostpone, GetDiskFreeSpaceEx failed, path=[%s].",
              path.c_str());
    return;
  }
  SpaceLine line = MakeSpaceLine(language_.GetLangText("privacy_spaceinfo"),
                                 mgr_.remote_package_size(), required, available);
  SetControlTextColor("lbl_space_info", line.color);
  SetControlText("lbl_space_info", line.text);
}

void QelWnd::OnChangePathDownload_PrivacyPostpone() {
  if (path_dialog_open_)
    return;
  if (IsInstallPhase()) {
    LOG_WARN(
        "[WARN] OnChangePathDownload_PrivacyPostpone, cannot change path during "
        "installation, progress=[%d]",
        progress_.shown());
    return;
  }
  OnChangePathDownload_PrivacyMode();
}

void QelWnd::OnChangePathDownload_PrivacyMode() {
  // The installation waits while the dialog is up, and a folder chosen by
  // hand needs no confirmation later.
  path_dialog_open_ = true;
  mgr_.SetConfirmationShowing(true);
  mgr_.SetConfirmationDone(true);
  std::string chosen = BrowseForFolder(GetHWND(), language_.GetLangText("SelectFolderTip"));
  if (!chosen.empty())
    chosen = NormalizeFolder(chosen);
  if (chosen.empty()) {
    LOG_INFO("[INFO] OnChangePathDownload_PrivacyMode, no folder chosen.");
  } else if (!checks_.CheckAdminPath(chosen)) {
    LOG_WARN("[WARN] OnChangePathDownload_PrivacyMode, admin path not allowed, path=[%s].",
             chosen.c_str());
  } else {
    RunState& run = mgr_.run_state();
    run.install_path = WithTrailingSlash(chosen);
    setEditInstallPathDownload(run.install_path);
    UpdateSpaceInfo_PrivacyPostpone();
    checks_.CheckInstallPath();
    mgr_.BuildInstallPara(language_.GetLangCode(language_.current_language()));
    telemetry_.ReportClick("downloading", "installation_folder_changed", 0);
  }
  path_dialog_open_ = false;
  mgr_.SetConfirmationShowing(false);
}

void QelWnd::LockInstallPhase() {
  // Once: the controls change on the UI thread, reports come from the
  // orchestrator's.
  if (!IsInstallPhase() || install_phase_locked_.exchange(true))
    return;
  auto lock = [this] {
    CControlUI* change = FindControl("btn_change_path_download");
    if (change && change->IsVisible())
      change->SetEnabled(false);
    ApplyCaptionButtons();
  };
  if (IsUiThread())
    lock();
  else
    bridge_.Post(lock);
}

void QelWnd::Prepare_PrivacyMode() {
  std::string path = mgr_.InstalledExecutable();
  while (!path.empty() && !closing() && !CheckAndHandleRunningProcess_PrivacyMode(path, false)) {
    if (!Sleep(timings_.running_recheck_ms))
      return;
  }
  if (closing())
    return;
  bridge_.Run([this] {
    checks_.CheckInstallPath();
    UpdateSpaceInfo_PrivacyPostpone();
  });
}

bool QelWnd::CheckAndHandleRunningProcess_PrivacyMode(const std::string& path, bool silent) {
  if (mgr_.config().AllowRunTimeInstall == "1")
    return true;
  // Kept: the caller checks again a little later.
  return checks_.HandleRunning(path, silent) != PreInstallChecks::Running::kKept;
}

void QelWnd::ShowInstallConfirmationDlg() {
  // The dialog is a window of the UI thread; the install watch waits for it.
  bridge_.Run([this] {
    mgr_.SetConfirmationShowing(true);
    mgr_.SetConfirmationDone(true);
    CInstallConfirmWnd dialog(language_, InstallConfirmFolderOf(mgr_));
    box_open_ = true;
    RunModalDialog(GetHWND(), dialog, true);
    box_open_ = false;
    if (dialog.confirmed()) {
      RunState& run = mgr_.run_state();
      run.install_path = WithTrailingSlash(dialog.folder());
      setEditInstallPathDownload(run.install_path);
      UpdateSpaceInfo_PrivacyPostpone();
      checks_.CheckInstallPath();
      mgr_.BuildInstallPara(language_.GetLangCode(language_.current_language()));
    }
    // Only now: the installation takes the folder the user confirmed.
    mgr_.SetConfirmationShowing(false);
  });
}
