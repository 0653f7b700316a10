// The orchestrator: turns the product configuration into package downloads
// and installations. It owns the configurations and the package list, hands
// the packages to the download engine, takes the engine's notifications,
// runs the installers and reports every step to the window and to
// telemetry. One per process.
#ifndef QEL_INSTALL_QEL_MGR_H_
#define QEL_INSTALL_QEL_MGR_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "config/config_telemetry.h"
#include "config/product_config.h"
#include "config/run_state.h"
#include "config/runtime_config.h"
#include "engine/downloader_manager.h"
#include "install/package_task.h"
#include "install/prerequisites.h"
#include "install/qel_notify_handler.h"
#include "machine/save_folder.h"
#include "machine/system_info.h"
#include "platform/desktop_launch.h"
#include "platform/machine.h"
#include "service/service_client.h"
#include "telemetry/install_telemetry.h"

// The product id of the .NET Framework package and of the companion.
constexpr int kDotNetProductId = 9876;
constexpr int kLumoCenterProductId = 10819;

// Everything the orchestrator reaches beyond itself. Empty members take the
// machine's own.
struct QelMgrServices {
  ProductConfig config;
  RunState* run_state = nullptr;  // default: one of its own
  bool fork_mode = false;
  std::string host_version;  // fork mode
  uint64_t host_window = 0;  // fork mode

  // Default: a DownloaderManager running with `engine_context`.
  std::unique_ptr<ns_Drav::IDownloaderManager> engine;
  ns_Drav::EngineContext engine_context;
  ServiceClient* service = nullptr;        // strategy queries; null: none
  IInstallTelemetry* telemetry = nullptr;  // default: none
  IConfigTelemetry* config_telemetry = nullptr;
  const VolumeSource* volumes = nullptr;  // default: the machine's
  SaveFolderPlaces places;                // default: the machine's
  MachineArch arch = DetectMachineArch();
  RelatedIdsLookup related_ids;

  std::function<int64_t()> now;  // seconds since 1970; default: the wall clock
  // The server's runtime document; default: LoadServerXml.
  std::function<void(ProductConfig*, RuntimeConfig*)> load_server_xml;
  // Whether the .NET Framework of that minimum version is missing; default:
  // !IsDotNetReady.
  std::function<bool(const std::string& min_version)> dotnet_missing;
  // Runs the fork install once every download is complete; default:
  // ForkInstallDependent.
  std::function<void()> fork_install;
  // The size a server gives for a URL; default: GetRemoteFileSize.
  std::function<int64_t(const std::string& url)> remote_size;
  std::function<std::string(const std::string& brand)> client_sign;  // default: GetClientSign
  // The host information file for the companion in fork mode; default:
  // WriteHostInfoFile.
  std::function<std::string()> host_info_file;

  // Launch and follow-up pages.
  // Starts a program (the product, the companion, a browser or the URL
  // opener) for the desktop user; default: LaunchForDesktopUser.
  std::function<DesktopLaunchResult(const DesktopLaunch&)> launch;
  // The companion's executable; default: GetLumoCenterPath.
  std::function<std::string()> lumo_center_path;
  // The pause between the jump pages and the install page; default: sleep.
  std::function<void(int ms)> pause;

  // Prerequisite runtime and fork install.
  // The checker's time limit and resources, and its folder (default: the
  // private temporary folder).
  RuntimeCheckOptions runtime_check;
  // Starts the fork child; default: StartForkChild.
  std::function<bool(const std::vector<std::string>& argv)> start_fork;
  std::string own_executable;    // default: OwnExecutablePath
  std::string host_info_folder;  // default: the private temporary folder
};

class QelMgr final : public ns_Drav::IDownloaderManagerCallBack {
 public:
  explicit QelMgr(QelMgrServices services);
  ~QelMgr();
  QelMgr(const QelMgr&) = delete;
  QelMgr& operator=(const QelMgr&) = delete;

  // The window's operations.
  void StopDownTasks();
  // Ends every wait for a running installer (shutdown).
  void RequestStop() { stop_ = true; }
  void PrepareDown();
  bool IsNotSupportX86();
  void StartDownTask(int type);
  void RetryDownTask(int product_id);
  void BuildInstallPara(const std::string& language);
  bool InstallTask(int type);
  // Runs `path` with `argv` (after the program) and waits; `params` is the
  // text the log shows. The file runs from the descriptor its size and
  // digests were checked on; -1 when it cannot be opened or does not match.
  int RunExe(const std::string& path,
             const std::vector<std::string>& argv,
             const std::string& params,
             bool skip_file_lock,
             int64_t expected_size = -1,
             const std::string& md5_list = std::string());
  bool FillTaskSummary();
  // The analytics set-up with the product's identity, after preparation
  // and again after a language change.
  void InitAnalytics();

  std::string GetLicensePageUrl() const { return license_page_url_; }
  // Any thread: the window's download thread asks while PrepareDown runs.
  std::string GetBannerUrl() const;
  std::string GetDefaultInstallFolder() const { return config_.DefaultInstallFolder; }
  std::string GetLanguageList() const { return language_list_; }
  std::string GetInstallPageUrl() const { return install_page_url_; }
  bool IsPrivacyMode() const { return config_.PrivacyPost == "1"; }
  bool IsInstallAllowed() const;

  // Package building and folders.
  void BuildProductAndDepentTask();
  std::string GetSaveFolder(const std::string& brand, bool use_max_free_disk) const;
  std::string ChooseStorageFolder(const std::string& brand) const;
  std::string GetCustomInstallPath() const;
  bool CheckInstallSpace(const std::string& folder, bool include_installation) const;
  // What the installation in `folder` needs and what its volume has free;
  // false when the free space cannot be read.
  bool GetInstallSpace(const std::string& folder, int64_t* required, int64_t* available) const;
  // Whether a file can be made in `folder`, on the orchestrator's volumes;
  // for a folder not made yet, in its nearest existing parent.
  bool IsFolderWritable(const std::string& folder) const;
  std::string GetMaxFreeDiskFolder(const std::string& brand) const;
  // A download that ran out of space goes on in the download folder of the
  // disk with most free space; false when there is none.
  bool MoveToFreestDisk(PackageTask* task);
  void EnsureSaveFolderSpace();
  void UpdateInstallerStorageFolder();
  void DeleteInstalledPackages();

  // Launch and follow-up pages.
  bool StartupProduct();
  std::string GetPrivacyModeParams();
  std::string GetStartupProductName() const;
  void StartLumoCenter();
  bool OpenInstallPage();
  bool OpenPackagePage();
  bool OpenHelpPage();
  std::string GetEulaUrl() const;
  std::string GetPrivacyUrl() const;
  std::string GetProductTitle() const;
  std::string GetProductVersionForPages() const;
  bool OpenUrl(const std::string& url, bool is_install_page);
  // Before an installation is tried again: ends, without asking, the copies
  // of the product that run from where its registry record says it is
  // installed (InstallName, else InstallPath), unless AllowRunTimeInstall
  // is "1". The number of processes it asked to end.
  int CloseRunningCopies();
  // The installed product's record: the executable its copies run from
  // (InstallName, else InstallPath) and its Version; empty without one.
  std::string InstalledExecutable() const;
  std::string InstalledVersion() const;

  // Prerequisite runtime and fork install.
  // True when no runtime package is needed.
  bool IsDotNetReady();
  // Starts the second copy for the ForkInstall dependents, at most once;
  // true when it was started now.
  bool ForkInstallDependent();
  // There are fork dependents and this is not the fork copy.
  bool NeedsForkInstall() const { return has_fork_dependents_ && !services_.fork_mode; }
  // A dependent item is the companion (10819) with ForkInstall "1".
  bool HasForkCompanion() const;
  // Writes the companion's host information file; its path, empty when it
  // could not be written.
  std::string WriteHostInfoFile();

  // State the window and silent mode read.
  std::vector<PackageTask>& packages() { return packages_; }
  PackageTask* FindPackage(int product_id);
  RunState& run_state() { return *run_state_; }
  // Writes the run state's file; any thread, once the engine may be
  // reporting into the run state too.
  void SaveRunState();
  const RuntimeConfig& runtime() const { return runtime_; }
  const ProductConfig& config() const { return config_; }
  int64_t remote_package_size() const { return remote_size_; }
  uint32_t install_time_estimate() const { return install_time_; }
  bool fork_mode() const { return services_.fork_mode; }
  // The window of the installer that started this fork copy; 0 for none.
  uint64_t host_window() const { return services_.host_window; }
  bool is_64bit_system() const { return services_.arch.is_64bit_system; }
  IInstallTelemetry* telemetry() const { return telemetry_; }
  // The packages' download speeds together, bytes per second.
  int64_t TotalSpeed() const;
  bool has_fork_dependents() const { return has_fork_dependents_; }
  int64_t first_retry_time() const { return first_retry_time_; }
  void SetNotifyHandler(QelNotifyHandler* handler) { notify_ = handler; }
  void SetMainWindow(uint64_t window) { main_window_ = window; }
  void SetConfirmationShowing(bool showing) { confirmation_showing_ = showing; }
  void SetConfirmationDone(bool done) { confirmation_done_ = done; }
  bool confirmation_done() const { return confirmation_done_; }

  // IDownloaderManagerCallBack.
  void OnFileName(int id, const std::string& name) override;
  void OnFileSize(int id, int64_t total) override;
  void OnProgress(int id, int64_t downloaded, int64_t total, int32_t speed) override;
  void OnDownloadSuccess(int id, int result) override;
  void OnDownloadFailed(int id, int error) override;
  void OnRangeStarted(int id, int a, int b, int64_t undownloaded) override;
  void OnDownloadStart(int id) override;
  void OnRangeIp(int id, const std::string& ip) override;
  void OnRetry(int id, int value) override;
  void OnAttemptEnd(int id, int retry, int status) override;
  void OnFileMd5(int id, const std::string& md5) override;
  void OnMd5Match(int id) override;
  void OnFileError(int id, int kind, int system_error) override;
  void OnPackageInfoFailed(int id, int error) override;
  void OnDnsCacheCleared(int id, int error) override;
  void OnDnsQueried(int id, const std::string& domain, const std::string& addresses) override;
  void OnPrepare(int id) override;
  void OnThreadConfig(int id, int threads, int buffer) override;
  void OnResumed(int id, int64_t present) override;

 private:
  // Preparation steps.
  void ChooseDotNet();
  void AddDotNetTask();
  void ChooseInstallPageUrl();
  void ChooseInstallTime();
  void CheckInstalledVersion();
  // Package building.
  bool ChoosePackageBits();
  void BuildProductTask(bool bits64, int startup);
  void ChooseProductUrl(bool bits64, PackageTask* task);
  void QueryStrategy(PackageTask* task);
  bool ChooseProductSaveFolder();
  bool KeepResumedTempFile(const std::string& url);
  void BuildDependentTasks(bool bits64, int startup);
  void SetSaveFolderOfAll(const std::string& folder);
  // Installation.
  void BuildPackagePara(PackageTask* task,
                        const std::string& language,
                        const std::string& product_folder,
                        const std::string& startup_folder);
  void ReportInstallBegin(const PackageTask& task);
  // Runs one package; the result passed on to the window.
  int InstallPackage(PackageTask* task);
  int RunPackage(PackageTask* task);
  int JudgeFailedInstall(PackageTask* task, int result);
  bool IsFinished(const PackageTask& task) const;
  // Shared by the notifications.
  // Tells the window the sums over every package; true when they are equal.
  bool NotifyProgress();
  // Every package's download has ended well.
  bool AllDownloaded() const;
  void CountErrorReport(int key, bool with_installer_log, const std::string& remark);
  bool IsMd5Matched(int product_id);
  void AddEngineTask(const PackageTask& task);
  int64_t Now() const;
  SaveFolderRules Rules() const;
  std::string ClientSign() const;
  int64_t RemoteSize(const std::string& url) const;
  // ProductBrand, or empty (logged) when it is not a plain folder name.
  std::string SafeBrand() const;
  std::string InstallPathOrCustom() const;
  // The fields every download report carries.
  DownloadReport StrategyReport(const PackageTask& task) const;
  // Why a package's command could not be built; empty when it could.
  std::string RefusedReason(int product_id);
  // Launch: the package to start, and one start with its result code.
  PackageTask* FindStartupPackage();
  int Launch(const std::vector<std::string>& argv, const std::string& folder, bool opener);
  void RecordStart(int code);

  QelMgrServices services_;
  ProductConfig& config_;  // services_.config
  RunState own_run_state_;
  RunState* run_state_;
  std::mutex run_state_lock_;  // writes of the run state
  RuntimeConfig runtime_;
  NullInstallTelemetry own_telemetry_;
  IInstallTelemetry* telemetry_;
  MachineVolumes own_volumes_;
  const VolumeSource* volumes_;
  ProgramFilesFolders program_files_;

  std::string dotnet_min_version_, dotnet_url_;
  std::string install_page_url_, license_page_url_, language_list_;
  mutable std::mutex banner_lock_;
  std::string banner_url_;  // guarded by banner_lock_
  std::atomic<uint32_t> install_time_{240};
  std::vector<PackageTask> packages_;  // its shape is fixed once built
  std::unique_ptr<ns_Drav::IDownloaderManager> engine_;
  std::atomic<QelNotifyHandler*> notify_{nullptr};
  std::atomic<uint64_t> main_window_{0};
  bool has_fork_dependents_ = false;
  std::atomic<int64_t> first_retry_time_{0};
  std::atomic<int64_t> remote_size_{0};
  std::atomic<bool> stop_{false};
  std::atomic<bool> confirmation_showing_{false};
  std::atomic<bool> confirmation_done_{false};
  std::atomic<bool> fork_started_{false};

  std::mutex lock_;
  std::map<int, int> md5_matched_;      // guarded by lock_
  std::map<int, int> error_reports_;    // guarded by lock_
  std::map<int, std::string> refused_;  // guarded by lock_
};

#endif  // QEL_INSTALL_QEL_MGR_H_
