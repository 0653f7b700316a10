// The checks between the user's Install click and the download: a running
// copy of the product, an installed version that would be covered, and an
// installation folder that is an administrator path, cannot be written,
// lacks space or cannot be created. Each may ask the user and stop.
#ifndef QEL_UI_PREINSTALL_CHECKS_H_
#define QEL_UI_PREINSTALL_CHECKS_H_

#include <string>

#include "config/language_table.h"
#include "install/qel_mgr.h"
#include "telemetry/install_telemetry.h"
#include "ui/disk_cleanup.h"
#include "ui/message_box_wnd.h"

// What the checks need from the main window.
class PreInstallHost {
 public:
  virtual ~PreInstallHost() = default;
  // Runs a message box modally over the main window; its MessageBoxResult,
  // 0 when it was closed without a button (also when the window closes).
  virtual int ShowBox(MessageBoxParams params) = 0;
  // The run state's InstallPath changed: the folder displays follow it.
  virtual void OnInstallFolderChanged() = 0;
  // Download-first mode: shows the install area before the disk-full box.
  virtual void OpenInstallArea() = 0;
  // The user agreed to install: platform tracking may send from now on.
  virtual void EnableTracking() = 0;
};

struct PreInstallServices {
  DesktopLauncher launch;  // default: LaunchForDesktopUser
  std::string disk_analyser = "/usr/bin/baobab";
};

class PreInstallChecks {
 public:
  PreInstallChecks(QelMgr& mgr,
                   LanguageTable& language,
                   IInstallTelemetry& telemetry,
                   PreInstallHost& host,
                   PreInstallServices services = {});

  // The whole chain after the window's own waits; true when the download
  // may start.
  bool Run();
  // True when a copy of the installed product runs and the user stops here.
  bool CheckRunning();
  enum class Running { kNone, kEnded, kKept };
  // The copies of the product that run from `path`: none, ended (asked
  // first unless `silent`), or kept because the user closes them or did not
  // agree to end them.
  Running HandleRunning(const std::string& path, bool silent);
  // False when the user declines to cover the same or a newer version.
  bool CheckInstalledVersion();
  // False (after telling the user) for a refused administrator path.
  bool CheckAdminPath(const std::string& path);
  // True when the run state's InstallPath can be used; the user may pick
  // another folder in its boxes.
  bool CheckInstallPath();

 private:
  // A wide box with the default title.
  static MessageBoxParams WideBox(int icon, std::string content, std::string primary);
  // Adds the folder row and its browse button, reported under `pop`.
  void AddFolderRow(MessageBoxParams* params, const std::string& pop);
  void OnFolderBrowsed(const std::string& pop, const std::string& folder);
  // Asks about a folder that is writable but short of space; the loop goes
  // on while `*again` is set.
  bool AskForSpace(const std::string& path, bool* again);
  // Asks for another folder when this one cannot be written.
  bool AskForAccess(bool* again);
  void LogFolderChange(const std::string& before);
  // The running-product box: its MessageBoxResult.
  int AskToCloseRunning(const std::string& path);
  bool CreateInstallFolder();
  std::string Text(const char* name) { return language_.GetLangText(name); }

  QelMgr& mgr_;
  LanguageTable& language_;
  IInstallTelemetry& telemetry_;
  PreInstallHost& host_;
  PreInstallServices services_;
};

// Compares two dotted versions part by part as numbers: 1 when `installed`
// is older than `server` (a shorter list that is a prefix counts as older),
// -1 when it is newer, 0 when they are equal.
int CompareDottedVersions(const std::string& installed, const std::string& server);

#endif  // QEL_UI_PREINSTALL_CHECKS_H_
