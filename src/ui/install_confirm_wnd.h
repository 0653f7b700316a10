// The installation-folder confirmation of download-first mode: shows where
// the product goes, lets the user pick another folder, and confirms by
// itself after a countdown. Every way of closing it confirms.
#ifndef QEL_UI_INSTALL_CONFIRM_WND_H_
#define QEL_UI_INSTALL_CONFIRM_WND_H_

#include <string>

#include "config/language_table.h"
#include "ui/dialog_wnd.h"

class QelMgr;

struct InstallConfirmFolder {
  std::string folder;          // the base folder the user may change
  std::string brand;           // shown after it, when not empty
  std::string product_folder;  // shown after the brand, when not empty
};

// The run state's InstallPath, the product's brand and its folder name.
InstallConfirmFolder InstallConfirmFolderOf(QelMgr& manager);

class CInstallConfirmWnd : public CDialogWnd {
 public:
  static constexpr UINT kCountdownTimer = 3001;
  static constexpr UINT kCountdownPeriodMs = 1000;
  static constexpr int kCountdownStart = 10;

  CInstallConfirmWnd(LanguageTable& language, InstallConfirmFolder folder);

  void InitWindow() override;
  void OnClick(TNotifyUI& msg) override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

  bool confirmed() const { return confirmed_; }
  // The base folder, with a trailing "/" once the user picked one.
  const std::string& folder() const { return folder_.folder; }
  int remaining() const { return remaining_; }
  bool countdown_running() const { return timer_running_; }
  // What the folder edit shows.
  std::string PathText() const;

 protected:
  LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

 private:
  void Layout();
  void StartCountdown();
  void StopCountdown();
  void ShowCountdown();
  void OnTick();
  void OnBrowse();

  LanguageTable& language_;
  InstallConfirmFolder folder_;
  int remaining_ = kCountdownStart;
  bool timer_running_ = false;
  bool confirmed_ = false;
};

#endif  // QEL_UI_INSTALL_CONFIRM_WND_H_
