/*
 * Runs the checks between the Install click and the download in a fixed order, and any of them can
 * stop the chain. First comes a running installed copy, skipped when the configuration allows
 * running installs, then an installed version the download would cover, then the installation
 * folder, and last the folder's creation. Between the version check and the folder checks, the run
 * is marked as joined and tracking is enabled. Questions go through PreInstallHost::ShowBox as
 * wide boxes. The folder boxes carry a browse row whose callback rewrites the run state's install
 * path, and CheckInstallPath loops to check that new folder again.
 */
#include "ui/preinstall_checks.h"

#include <cstdlib>
#include <utility>
#include <vector>

#include "foundation/log.h"
#include "foundation/path.h"
#include "install/installer_command.h"
#include "install/running_processes.h"
#include "machine/system_info.h"
#include "platform/file_system.h"
#include "ui/install_folder.h"
#include "ui/lang_format.h"

namespace {

// The version is split on '.' and each part read in base 10. "1.2" gives {1, 2}, "1..3" gives {1,
// 0, 3} and "" gives an empty list.
std::vector<long long> VersionParts(const std::string& version) {
  std::vector<long long> parts;
  if (version.empty())
    return parts;
  size_t start = 0;
  while (true) {
    size_t dot = version.find('.', start);
    // A part that is no number counts as 0, as the installers write them.
    parts.push_back(std::strtoll(version.substr(start, dot - start).c_str(), nullptr, 10));
    // The last part has no dot after it, so substr takes the rest of the string.
    if (dot == std::string::npos)
      return parts;
    start = dot + 1;
  }
}

// A folder level made from the configuration or a server: only a plain name
// keeps the tree inside the chosen folder.
bool UsableLevel(const std::string& name) {
  return name.empty() || IsSafeName(name);
}

}  // namespace

// For example, "1.2" against "1.10" compares 2 with 10 and returns 1. "1.2" against "1.2.0"
// returns 1 by length alone, and two empty versions return 0.
int CompareDottedVersions(const std::string& installed, const std::string& server) {
  std::vector<long long> a = VersionParts(installed);
  std::vector<long long> b = VersionParts(server);
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] != b[i])
      return a[i] < b[i] ? 1 : -1;
  }
  if (a.size() == b.size())
    return 0;
  return a.size() < b.size() ? 1 : -1;
}

PreInstallChecks::PreInstallChecks(QelMgr& mgr,
                                   LanguageTable& language,
                                   IInstallTelemetry& telemetry,
                                   PreInstallHost& host,
                                   PreInstallServices services)
    : mgr_(mgr),
      language_(language),
      telemetry_(telemetry),
      host_(host),
      services_(std::move(services)) {}

MessageBoxParams PreInstallChecks::WideBox(int icon, std::string content, std::string primary) {
  MessageBoxParams params;
  params.icon = icon;
  params.content = std::move(content);
  params.primary_text = std::move(primary);
  params.style = 2;
  return params;
}

bool PreInstallChecks::Run() {
  // The check for a running copy is skipped only when AllowRunTimeInstall is exactly "1".
  if (mgr_.config().AllowRunTimeInstall != "1" && CheckRunning())
    return false;
  if (!CheckInstalledVersion())
    return false;
  // The run is marked as joined before the folder checks, so tracking stays on even when a folder
  // check stops the chain.
  telemetry_.SetTrackProperty("isjoinexp", "1");
  mgr_.run_state().join_exp = "1";
  host_.EnableTracking();
  if (!CheckInstallPath())
    return false;
  mgr_.run_state().install_path = WithTrailingSlash(mgr_.run_state().install_path);
  return CreateInstallFolder();
}

bool PreInstallChecks::CreateInstallFolder() {
  const std::string& brand = mgr_.config().ProductBrand;
  std::string product = mgr_.GetStartupProductName();
  // An empty display means there is no folder to make, which counts as success.
  std::string display = InstallFolderDisplay(mgr_.run_state().install_path, brand, product);
  if (display.empty())
    return true;
  // A relative folder would be made wherever this process happens to run.
  if (display[0] == '/' && UsableLevel(brand) && UsableLevel(product) &&
      CreateFolderChain(display)) {
    return true;
  }
  LOG_ERROR("[ERROR] create install folder=[%s] failed.", display.c_str());
  host_.ShowBox(WideBox(kBoxIconWarning2, Text("errmsg_pathnoexist"), Text("ok")));
  return false;
}

bool PreInstallChecks::CheckRunning() {
  std::string path = mgr_.InstalledExecutable();
  // A copy the user closes by hand stops the chain: the next click checks
  // again.
  return !path.empty() && HandleRunning(path, false) == Running::kKept;
}

PreInstallChecks::Running PreInstallChecks::HandleRunning(const std::string& path, bool silent) {
  RunningProcesses running;
  // When no running copy is found, kNone is returned without any telemetry.
  if (!GetRunningProcesses(path, &running))
    return Running::kNone;
  telemetry_.ReportPop("process_detected");
  // A silent call ends the copies without asking.
  if (!silent) {
    int result = AskToCloseRunning(path);
    if (result == kBoxSecond) {
      telemetry_.ReportClick("process_detected", "manual_close", 0);
      return Running::kKept;
    }
    if (result != kBoxPrimary) {
      // Nobody agreed to end the user's program: ask again next time.
      LOG_INFO("[INFO] running product box closed, nothing terminated.");
      return Running::kKept;
    }
  }
  telemetry_.ReportClick("process_detected", "auto_close", 0);
  TerminateAllRunningProcesses(running);
  return Running::kEnded;
}

int PreInstallChecks::AskToCloseRunning(const std::string& path) {
  // Trailing slashes are removed first so that a path ending in "/" still yields its last name.
  std::string name(FileNameOf(WithoutTrailingSlash(path)));
  MessageBoxParams params =
      WideBox(kBoxIconWarning, FormatLangText(Text("product_is_running_tip"), {name}),
              Text("privacy_running_close"));
  params.second_text = Text("privacy_running_continue");
  return host_.ShowBox(std::move(params));
}

bool PreInstallChecks::CheckInstalledVersion() {
  std::string installed = mgr_.InstalledVersion();
  // Nothing installed, or an installed version older than the runtime's, passes without a box.
  // Equal or newer asks the user, and only the primary button continues; gray or a closed box
  // stops the chain.
  if (installed.empty() || CompareDottedVersions(installed, mgr_.runtime().version) == 1)
    return true;
  telemetry_.ReportPop("downloader_cover");
  MessageBoxParams params = WideBox(kBoxIconWarning, Text("tipmsg_installed"), Text("ok"));
  params.gray_text = Text("cancel");
  bool cover = host_.ShowBox(std::move(params)) == kBoxPrimary;
  telemetry_.ReportCoverClick(installed, cover ? "downloader_cover_yes" : "downloader_cover_no");
  return cover;
}

bool PreInstallChecks::CheckAdminPath(const std::string& path) {
  const std::string& server = mgr_.runtime().is_allow_install_admin_path;
  // The server's value wins when it is not empty. Only "0" refuses administrator paths.
  const std::string& allowed = server.empty() ? mgr_.config().IsAllowInstallAdminPath : server;
  if (allowed != "0" || !IsAdminPath(path))
    return true;
  LOG_WARN("[WARN] install path=[%s] is an admin path.", path.c_str());
  MessageBoxParams params = WideBox(kBoxIconWarning, Text("tipmsg_adminpath"), Text("ok"));
  params.second_text = Text("cancel");
  // The box's result is not read, so the chain stops after it whichever button is pressed.
  host_.ShowBox(std::move(params));
  return false;
}

bool PreInstallChecks::CheckInstallPath() {
  while (true) {
    // Each turn re-reads install_path, because the browse callbacks may have changed it.
    std::string path = NormalizeFolder(mgr_.run_state().install_path);
    if (!CheckAdminPath(path))
      return false;
    bool again = false;
    // A writable folder goes to the space check and any other folder to the access box. A turn
    // that leaves `again` false ends the loop with that turn's answer.
    bool usable = mgr_.IsFolderWritable(path) ? AskForSpace(path, &again) : AskForAccess(&again);
    if (!again)
      return usable;
  }
}

bool PreInstallChecks::AskForSpace(const std::string& path, bool* again) {
  if (mgr_.CheckInstallSpace(path, true))
    return true;
  telemetry_.ReportPop("error_full_disk");
  if (mgr_.IsPrivacyMode())
    host_.OpenInstallArea();
  MessageBoxParams params = WideBox(
      kBoxIconDiskFull, Text("not_enough_disk_space") + " " + Text("change_dir_or_clean_disk"),
      Text("continue_to_install"));
  params.title = Text("Lbl_DiskFull");
  params.second_text = Text("clean_disk");
  AddFolderRow(&params, "error_full_disk");
  // The folder before the box is kept so that a change made through browse can be logged.
  std::string before = mgr_.run_state().install_path;
  int result = host_.ShowBox(std::move(params));
  // "Continue to install" does not proceed directly: it sends the loop back to check the folder,
  // possibly a new one, again.
  if (result == kBoxPrimary) {
    telemetry_.ReportClick("error_full_disk", "install", 0);
    LogFolderChange(before);
    *again = true;
    return false;
  }
  if (result == kBoxSecond) {
    telemetry_.ReportClick("error_full_disk", "clean_disk", 0);
    // After the disk analyser starts, the loop checks the folder again.
    StartDiskCleanup(path, services_.disk_analyser, services_.launch);
    mgr_.EnsureSaveFolderSpace();
    *again = true;
    return false;
  }
  // Any other result, such as closing the box, re-checks the space with `false` and continues only
  // when that passes.
  telemetry_.ReportClick("error_full_disk", "install_error_close", 0);
  if (mgr_.CheckInstallSpace(path, false))
    return true;
  LOG_ERROR("[ERROR] disk space less then package size.");
  return false;
}

bool PreInstallChecks::AskForAccess(bool* again) {
  telemetry_.ReportPop("invalid_installation_path");
  MessageBoxParams params =
      WideBox(kBoxIconWarning, Text("unavailable_dir_tip"), Text("continue_to_install"));
  params.title = Text("instal_adminpath");
  AddFolderRow(&params, "invalid_installation_path");
  std::string before = mgr_.run_state().install_path;
  // Any result other than primary stops the chain. Primary sends the loop back to check the folder
  // again.
  if (host_.ShowBox(std::move(params)) != kBoxPrimary)
    return false;
  telemetry_.ReportClick("invalid_installation_path", "install", 0);
  LogFolderChange(before);
  *again = true;
  return false;
}

void PreInstallChecks::AddFolderRow(MessageBoxParams* params, const std::string& pop) {
  params->style = 3;
  params->folder = mgr_.run_state().install_path;
  // With an empty base, the display is only the brand and product part, which the box shows after
  // the folder.
  params->file_name =
      InstallFolderDisplay({}, mgr_.config().ProductBrand, mgr_.GetStartupProductName());
  // The callback captures `this`, so it must not outlive this object. `pop` is copied into it.
  params->on_browse = [this, pop](const std::string& folder) { OnFolderBrowsed(pop, folder); };
}

void PreInstallChecks::OnFolderBrowsed(const std::string& pop, const std::string& folder) {
  // The new folder gets a trailing slash before the host's displays and the storage folder follow
  // it.
  mgr_.run_state().install_path = WithTrailingSlash(folder);
  telemetry_.ReportClick(pop, "installation_folder_changed", 0);
  host_.OnInstallFolderChanged();
  mgr_.UpdateInstallerStorageFolder();
}

void PreInstallChecks::LogFolderChange(const std::string& before) {
  const std::string& now = mgr_.run_state().install_path;
  if (now != before)
    LOG_INFO("[INFO] install folder changed, old=[%s], new=[%s].", before.c_str(), now.c_str());
}
