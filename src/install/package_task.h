// One package of the orchestrator's list: where it comes from, where it is
// saved, how it is installed, and its download and install state. The
// numeric state is read by other threads while one thread writes it, so it
// is atomic; the texts are written before a download starts or by the one
// thread that owns the package at that moment.
#ifndef QEL_INSTALL_PACKAGE_TASK_H_
#define QEL_INSTALL_PACKAGE_TASK_H_

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

enum PackageType : int32_t {
  PT_DOTNET = 0,
  PT_DEPENDENT = 1,
  PT_PRODUCT = 2,
};

// Download status and install status values.
enum PackageState : int32_t {
  kStateNotStarted = 0,
  kStateRunning = 1,
  kStateFailed = 2,
  kStateDone = 3,
};

struct PackageTask {
  PackageTask() = default;
  PackageTask(const PackageTask& other) { *this = other; }
  PackageTask& operator=(const PackageTask& other);

  int32_t productId = 0;  // also the engine's task number
  std::string url;
  std::string saveFolder;
  std::string md5List;  // accepted digests, ","-separated
  std::string historyMd5;
  std::string packageVersion;  // file version of the downloaded package
  std::string targetVersion;   // the server's version; main product only
  int64_t expectedSize = 0;
  std::string fileName;

  std::atomic<int64_t> totalSize{0};
  std::atomic<int64_t> downloaded{0};
  std::atomic<int64_t> speed{0};
  std::atomic<int64_t> downStart{0};  // seconds since 1970
  std::atomic<int64_t> downEnd{0};
  std::atomic<int64_t> retryTime{0};
  std::atomic<int64_t> attemptEndTime{0};
  std::atomic<int32_t> downStatus{kStateNotStarted};
  std::atomic<int32_t> downError{0};
  std::atomic<int32_t> downRetries{0};     // counted by the retry policy
  std::atomic<int32_t> installRetries{0};  // counted by the retry policy
  std::atomic<int32_t> retryValue{0};

  std::string productName;
  std::string exe;
  std::string args;
  std::string installArgs;
  std::string compatLayers;
  std::string packagePath;  // save folder + file name
  std::string installFolder;
  std::string installParams;             // the command line as logged
  std::vector<std::string> installArgv;  // what the installer is given
  std::string exePath;                   // install folder + executable

  std::atomic<int64_t> installStart{0};
  std::atomic<int64_t> installEnd{0};
  std::atomic<int32_t> installStatus{kStateNotStarted};
  std::atomic<int32_t> installResult{0};

  bool isStartupProduct = false;
  int32_t type = PT_PRODUCT;
  std::atomic<bool> mustInstall{true};
  std::string sceneCode;
  std::atomic<int32_t> downloadThreads{0};
  std::atomic<int32_t> bufferSize{0};

  int32_t strategyHit = 0;  // the engine's flags
  int32_t sliceCount = 0;
  int32_t concurrency = 0;
  std::string strategyVersion;
  std::string networkTier;
  std::string tierMinMb;
  std::string tierMaxMb;
};

// Clears the state of a download for a new one; the retry counters stay.
void ResetForDownload(PackageTask* task);

// "donet", "depend" or "product".
const char* PackageTypeText(int32_t type);

// The host of a URL: between "://" and the next "/"; without "://" the
// whole text.
std::string UrlHost(const std::string& url);

#endif  // QEL_INSTALL_PACKAGE_TASK_H_
