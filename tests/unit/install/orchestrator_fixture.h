// A QelMgr in a sandbox: a fake engine that records what it is given, fake
// volumes, a recording telemetry and window, remote sizes from a table and
// the server's runtime document from a lambda.
#ifndef QEL_TESTS_UNIT_INSTALL_ORCHESTRATOR_FIXTURE_H_
#define QEL_TESTS_UNIT_INSTALL_ORCHESTRATOR_FIXTURE_H_

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "install/qel_mgr.h"
#include "platform/volumes.h"
#include "support/log_watch.h"
#include "support/recording_telemetry.h"
#include "support/sysroot.h"

// Records everything FakeEngine is given: each added task with the fields the tests compare, each
// removed id, and the last callback set.
struct EngineLog {
  struct Add {
    std::string url, folder;
    int id;
    std::string version, md5;
    int flags, slices, concurrency;
  };
  std::vector<Add> adds;
  std::vector<int> removes;
  // Lets a test reach the callback the manager installed on the engine.
  ns_Drav::IDownloaderManagerCallBack* callback = nullptr;
};

// A download engine that only records. AddTask returns the id it was given, GetTaskInfo fails, and
// the other control calls report success.
class FakeEngine : public ns_Drav::IDownloaderManager {
 public:
  explicit FakeEngine(EngineLog* log) : log_(log) {}
  bool StopTask(int) override { return true; }
  bool ResumeTask(int) override { return true; }
  int32_t AddTask(const std::string& url,
                  const std::string& folder,
                  const std::string&,
                  int32_t id,
                  const std::string& version,
                  const std::string& md5,
                  int32_t,
                  int32_t flags,
                  int32_t slices,
                  int32_t concurrency) override {
    // The unnamed AddTask arguments are not recorded.
    log_->adds.push_back({url, folder, id, version, md5, flags, slices, concurrency});
    return id;
  }
  bool RemoveTask(int id) override {
    log_->removes.push_back(id);
    return true;
  }
  bool GetTaskInfo(int, ns_Drav::TaskInfo*) override { return false; }
  bool RemoveTaskIfExists(int) override { return true; }
  bool StopAll() override { return true; }
  void SetNotifyWindow(uint64_t, uint32_t) override {}
  void SetCallBack(ns_Drav::IDownloaderManagerCallBack* callback) override {
    log_->callback = callback;
  }
  std::string GetErrorText() override { return {}; }

 private:
  EngineLog* log_;
};

// Volumes made of folders; the first is the system volume.
class FakeVolumes : public VolumeSource {
 public:
  struct Disk {
    std::string root;
    int64_t free;
  };
  std::vector<std::string> FixedRoots() const override {
    std::vector<std::string> roots;
    for (const Disk& d : disks)
      roots.push_back(d.root);
    return roots;
  }
  // Needs at least one disk in the list.
  std::string SystemRoot() const override { return disks.front().root; }
  // Maps the path to its volume root among the configured roots and returns that disk's free
  // bytes. A path on no known root gives false and leaves *bytes as it was.
  bool FreeBytes(const std::string& path, int64_t* bytes) const override {
    std::string root = VolumeRootOf(path, FixedRoots());
    for (const Disk& d : disks) {
      if (d.root == root) {
        *bytes = d.free;
        return true;
      }
    }
    return false;
  }
  // A folder under any read-only root fails with EROFS without touching the file system. Any other
  // folder gets the base class's real check.
  bool IsFolderWritable(const std::string& folder, int* error) const override {
    for (const std::string& root : read_only) {
      if (folder.rfind(root, 0) == 0) {
        if (error)
          *error = EROFS;
        return false;
      }
    }
    return VolumeSource::IsFolderWritable(folder, error);
  }
  std::vector<Disk> disks;
  std::vector<std::string> read_only;  // roots
};

class RecordingWindow : public QelNotifyHandler {
 public:
  struct Progress {
    uint64_t total, downloaded;
    int32_t count, active;
    bool operator==(const Progress&) const = default;
  };
  void OnFinished(const PackageTask& task, int code) override {
    finished.emplace_back(task.productId, code);
  }
  void OnProgress(uint64_t total, uint64_t downloaded, int32_t count, int32_t active) override {
    progress.push_back({total, downloaded, count, active});
  }
  void OnInstall(const PackageTask& task, int code) override {
    installed.emplace_back(task.productId, code);
  }
  std::vector<std::pair<int, int>> finished;
  std::vector<Progress> progress;
  std::vector<std::pair<int, int>> installed;
};

class OrchestratorTest : public ::testing::Test {
 protected:
  // Makes three volume folders, sys, d and e, each with 100 << 30 bytes free. The configured
  // download folder sits on d, which is Root(1). Tests change these members before calling Make.
  OrchestratorTest() {
    log_.Start("install_orchestrator_test");
    for (const char* name : {"sys", "d", "e"}) {
      std::string root = box_.Path(std::string("/vol/") + name + "/");
      std::filesystem::create_directories(root);
      volumes_.disks.push_back({root, int64_t{100} << 30});
    }
    config_.ProductID = "5793";
    config_.ProductBrand = "Acme";
    config_.ProductName = "Vantorix";
    config_.ProductExe = "vantorix";
    config_.Downurl.Url = "https://local.example/x86/setup.bin";
    config_.InstallTime = "300";
    config_.ConfigFolder = Root(1) + "Acme/Download/";
    std::filesystem::create_directories(config_.ConfigFolder);
  }

  // The process log lives outside every test's sandbox.
  static void SetUpTestSuite() { LogWatch().Start("install_orchestrator_test"); }

  // Index 0 is the system volume; every root ends with a slash.
  std::string Root(int disk) const { return volumes_.disks[disk].root; }

  // Builds the services from the fixture's current members, so each call gives a new manager that
  // reflects changes made since the last one. The previous mgr_ is destroyed, so references to it
  // must not be kept across calls. customize_ runs last, so it can replace any service set here.
  QelMgr& Make() {
    QelMgrServices s;
    s.config = config_;
    s.run_state = &run_state_;
    s.fork_mode = fork_mode_;
    s.engine = std::make_unique<FakeEngine>(&engine_);
    s.telemetry = &telemetry_;
    s.volumes = &volumes_;
    s.places = {box_.Path("/pub/"), box_.Path("/exe/"), box_.Path("/tmp/")};
    s.arch = arch_;
    s.now = [this] { return now_; };
    // Copies runtime_ first, then lets server_ edit both the configuration and the runtime values.
    s.load_server_xml = [this](ProductConfig* config, RuntimeConfig* runtime) {
      *runtime = runtime_;
      if (server_)
        server_(config, runtime);
    };
    s.dotnet_missing = [this](const std::string& version) {
      dotnet_asked_ = version;
      return dotnet_missing_;
    };
    s.fork_install = [this] { ++fork_installs_; };
    // Every size query is recorded, and an address missing from sizes_ reports 0.
    s.remote_size = [this](const std::string& url) {
      size_queries_.push_back(url);
      auto it = sizes_.find(url);
      return it == sizes_.end() ? int64_t{0} : it->second;
    };
    s.client_sign = [](const std::string&) { return std::string("{SIGN}"); };
    if (customize_)
      customize_(s);
    mgr_ = std::make_unique<QelMgr>(std::move(s));
    // The recording window is attached to every manager Make builds.
    mgr_->SetNotifyHandler(&window_);
    return *mgr_;
  }

  // A dependent item of the configuration, with its 32-bit address.
  static DependentItem Dependent(const char* id) {
    DependentItem item;
    item.ProductID = id;
    item.ProductName = std::string("Dep") + id;
    item.ProductExe = "dep";
    item.Url_Down = std::string("https://srv.example/") + id + "/x86.bin";
    return item;
  }

  // A package already in the list, for tests of the notifications.
  static PackageTask Package(int id, int type, const std::string& folder) {
    PackageTask task;
    task.productId = id;
    task.type = type;
    task.url = "https://cdn.example/" + std::to_string(id) + "/setup.bin";
    task.saveFolder = folder;
    task.productName = "P" + std::to_string(id);
    task.exe = "p.bin";
    return task;
  }

  SysrootSandbox box_;
  LogWatch log_;
  FakeVolumes volumes_;
  ProductConfig config_;
  RuntimeConfig runtime_;
  std::function<void(ProductConfig*, RuntimeConfig*)> server_;
  RunState run_state_;
  bool fork_mode_ = false;
  MachineArch arch_{true, false};
  // A fixed clock, seen in telemetry times and in the install page's installtime value.
  int64_t now_ = 1700000000;
  bool dotnet_missing_ = false;
  std::string dotnet_asked_;
  int fork_installs_ = 0;
  std::map<std::string, int64_t> sizes_;
  std::vector<std::string> size_queries_;
  EngineLog engine_;
  RecordingInstallTelemetry telemetry_;
  RecordingWindow window_;
  // Changes the services of the next Make.
  std::function<void(QelMgrServices&)> customize_;
  std::unique_ptr<QelMgr> mgr_;
};

#endif  // QEL_TESTS_UNIT_INSTALL_ORCHESTRATOR_FIXTURE_H_
