// The main window's pages, its settings area and licence panel, the folder
// field, the language list and the agreement line.
#include "config/language_table.h"
#include "install/qel_mgr.h"
#include "telemetry/window_telemetry.h"
#include "toolkit/combo.h"
#include "toolkit/label.h"
#include "ui/agreement_layout.h"
#include "ui/install_folder.h"
#include "ui/language_list.h"
#include "ui/mask_wnd.h"
#include "ui/qel_wnd.h"
#include "ui/web_browser_ex.h"

// A control missing from the skin counts as not visible.
bool QelWnd::IsVisible(const char* name) const {
  CControlUI* control = FindControl(name);
  return control && control->IsVisible();
}

QelWnd::Page QelWnd::VisiblePage() const {
  // The failed layout is tested first, so the error page wins over any other layout that is still
  // visible.
  if (IsVisible("lay_failed"))
    return Page::kError;
  if (IsVisible("lay_download"))
    return Page::kProgress;
  if (IsVisible("lay_before"))
    return Page::kStart;
  return Page::kNone;
}

void QelWnd::ResizeHeight(int height) {
  // window_height_ is what ShowExtendAera, OnSettingsClick and ToggleLicensePanel compare against,
  // so every height change goes through here. The width stays at the original one.
  window_height_ = height;
  ResizeDialog(orig_width_, height);
}

void QelWnd::ShowBeforePage() {
  SetControlVisible("lay_before", true);
  SetControlVisible("lay_caption", true);
  SetControlVisible("lay_download", false);
  if (mask_ && mask_->IsAlive())
    mask_->ShowWindow(false, false);
  ResizeHeight(400);
  ::SetTimer(GetHWND(), kAttentionTimer, 500);
  blink_count_ = 0;
}

bool QelWnd::UsesMask() const {
  return CurrentBackend()->ShowsTranslucentWindows();
}

void QelWnd::ShowMask() {
  // The mask is created once, at the window's position with a fixed 640 by 300 size, and the
  // caption buttons are set up only then. Later calls just show it again if it is still alive.
  if (!mask_) {
    mask_ = std::make_unique<CMaskWnd>(GetHWND());
    RECT rect = GetWindowRect();
    mask_->Create(GetHWND(), "qel_mask", 0, 0, rect.left, rect.top, 640, 300);
    ApplyCaptionButtons();
  }
  if (mask_->IsAlive())
    mask_->ShowWindow(true, false);
}

void QelWnd::HideMask() {
  if (mask_ && mask_->IsAlive())
    mask_->ShowWindow(false, false);
}

void QelWnd::ShowDownloadPage() {
  ::KillTimer(GetHWND(), kAttentionTimer);
  SetUrgent(false);
  SetControlVisible("lay_before", false);
  // The see-through mask carries the caption buttons over the banner; where
  // the desktop cannot show it, the window keeps its own.
  SetControlVisible("lay_caption", !UsesMask());
  SetControlVisible("lay_license", false);
  SetControlVisible("lay_download", true);
  ResizeHeight(400);
  // The licence panel was just hidden, so the next agreement link opens it instead of closing it.
  panel_shown_ = 0;
  if (IsWindowVisible() && UsesMask())
    ShowMask();
  showInstallArea_PrivacyMode(area_expanded_);
  telemetry_.ReportPop("downloading");
  // The download thread starts only after the layout, the mask and the install area are in place.
  StartDownloadThread();
}

void QelWnd::ShowErrorPage() {
  SetControlText("lbl_title", mgr_.GetProductTitle());
  SetControlVisible("lay_before", false);
  SetControlVisible("lay_download", false);
  SetControlVisible("lay_after", false);
  SetControlVisible("lay_license", false);
  SetControlVisible("lay_caption", true);
  SetControlVisible("lay_failed", true);
  ResizeHeight(400);
  error_page_ = true;
  if (mask_ && mask_->IsAlive())
    mask_->ShowWindow(false, false);
  ::KillTimer(GetHWND(), kProgressTimer);
  telemetry_.ReportPop("error_installation");
}

void QelWnd::ApplyCaptionButtons() {
  // The normal mode's close on the progress page hides to the tray.
  bool close_allowed = !mgr_.IsPrivacyMode() || !IsInstallPhase();
  if (mask_ && mask_->IsAlive())
    mask_->SetCaptionButtons(close_allowed);
  if (!mgr_.IsPrivacyMode())
    return;
  SetControlVisible("btn_close", close_allowed);
  // With close hidden, minimize moves right from 536 to 568 and takes the corner.
  PlaceControl("btn_minimal", close_allowed ? 536 : 568, 4, 24, 24);
}

int QelWnd::SettingsHeight() const {
  // For example, with no companion text this is 440 plus the language row, and 32 more with it.
  return (companion_text_.empty() ? 440 : 472) + kLanguageRowHeight;
}

void QelWnd::LayoutSettingsArea() {
  // The skin puts the language row on top of the folder row; it goes one
  // row lower, and the labels end where the fields begin.
  constexpr int kRow = kLanguageRowHeight;
  const std::pair<const char*, RECT> places[] = {
      {"lbl_install_dir", RECT{16, 406, 164, 426}},
      {"lbl_language", RECT{16, 406 + kRow, 164, 426 + kRow}},
      {"cmb_language", RECT{170, 400 + kRow, 470, 432 + kRow}},
      // The white ground and the start page reach the tallest window.
      {"lab_bk0", RECT{0, 0, 600, 536}},
      {"lay_before", RECT{0, 0, 600, 536}},
  };
  for (const auto& [name, rect] : places) {
    if (CControlUI* control = FindControl(name))
      control->SetPos(rect);
  }
  for (const char* label : {"lbl_install_dir", "lbl_language"}) {
    // Right-aligned labels end at 164, next to fields starting at 170.
    if (CControlUI* control = FindControl(label))
      control->SetTextAlign(TextAlign::kRight);
  }
}

// Flag 0 collapses to 400 and flag 1 opens the settings height. Any other flag shows the licence
// panel at 536: 2 loads the "#license" anchor tagged "protocol", and any other value loads
// "#privacy".
void QelWnd::ShowExtendAera(int flag) {
  if (flag == 0) {
    if (window_height_ != 400) {
      SetControlVisible("btn_downIcon", true);
      SetControlVisible("btn_upIcon", false);
      SetControlVisible("lay_license", false);
      ResizeHeight(400);
    }
    panel_shown_ = 0;
    return;
  }
  if (flag == 1) {
    int target = SettingsHeight();
    if (target != window_height_) {
      SetControlVisible("btn_downIcon", false);
      SetControlVisible("btn_upIcon", true);
      SetControlVisible("lay_license", false);
      ResizeHeight(target);
    }
    panel_shown_ = 0;
    return;
  }
  auto* license = FindControl<CWebBrowserExUI>("web_license");
  if (license) {
    bool eula = flag == 2;
    license->LoadPage(mgr_.GetLicensePageUrl() + (eula ? "#license" : "#privacy"),
                      eula ? "protocol" : "privacy");
  }
  SetControlVisible("lay_license", true);
  // At 536 the panel is already open, so the page is refreshed instead of resizing the window
  // again.
  if (window_height_ == 536) {
    if (license)
      license->Refresh();
  } else {
    ResizeHeight(536);
  }
  panel_shown_ = flag;
}

void QelWnd::ToggleLicensePanel(int panel) {
  // The panel closes only when the same panel is already open at 536. For example, clicking
  // privacy (3) while the EULA (2) is open switches panels.
  if (window_height_ != 536 || panel_shown_ != panel)
    ShowExtendAera(panel);
  else
    ShowExtendAera(0);
}

void QelWnd::setEditInstallFolder(const std::string& base) {
  SetControlText("edit_install_dir", InstallFolderDisplay(base, mgr_.config().ProductBrand,
                                                          mgr_.GetStartupProductName()));
}

void QelWnd::FilterLanglist(const std::string& list) {
  auto* combo = FindControl<CComboUI>("cmb_language");
  std::vector<std::string> names = FilterLanguages(language_, list);
  if (combo) {
    combo->RemoveAllItems();
    combo->SetItemHeight(32);
    for (const std::string& name : names)
      combo->AddItem(name);
  }
  std::string current = language_.current_language();
  // The run state and initial_language_ take the table's current language, even when the filter
  // left it out of the list.
  mgr_.run_state().select_lang = current;
  initial_language_ = current;
  if (combo)
    combo->SelectItem(combo->FindItem(current), false);
}

void QelWnd::LayoutAgreement() {
  const char* names[] = {"lbl_agree", "btn_privacy", "lbl_and", "btn_eula", "lbl_tail"};
  AgreementWidths widths;
  // names, slots and rects run in the same order. A control missing from the skin leaves its width
  // at its default and keeps its old position.
  int* slots[] = {&widths.agree, &widths.privacy, &widths.and_text, &widths.eula, &widths.tail};
  for (size_t i = 0; i < 5; ++i) {
    CControlUI* control = FindControl(names[i]);
    if (!control)
      continue;
    control->SetTextColor(0xFF7A7B7F);
    *slots[i] = control->MeasureTextSize().cx;
    // The row height is the tallest text among the found labels.
    widths.height = std::max(widths.height, control->MeasureTextSize().cy);
  }
  AgreementPlaces places = LayOutAgreement(widths, 600);
  const RECT* rects[] = {&places.agree, &places.privacy, &places.and_text, &places.eula,
                         &places.tail};
  for (size_t i = 0; i < 5; ++i) {
    if (CControlUI* control = FindControl(names[i]))
      control->SetPos(*rects[i]);
  }
  // A tail with zero width is hidden rather than placed.
  SetControlVisible("lbl_tail", widths.tail > 0);
  if (CControlUI* box = FindControl("cbx_agree")) {
    // The labels carry the agreement text, so the check box keeps none and only takes its place.
    box->SetText("");
    box->SetPos(places.check);
  }
}
