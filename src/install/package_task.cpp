/*
 * Gives PackageTask a copy that works despite its atomic members and resets a package's
 * per-download state. It also supplies two helpers for reports: the name of a package type and the
 * host of a URL.
 */
#include "install/package_task.h"

namespace {

// std::atomic cannot be copied, so each value is loaded and then stored; the two steps together
// are not one atomic operation.
template <typename T>
void CopyAtomic(std::atomic<T>& to, const std::atomic<T>& from) {
  to.store(from.load());
}

void CopyState(PackageTask& to, const PackageTask& from) {
  CopyAtomic(to.totalSize, from.totalSize);
  CopyAtomic(to.downloaded, from.downloaded);
  CopyAtomic(to.speed, from.speed);
  CopyAtomic(to.downStart, from.downStart);
  CopyAtomic(to.downEnd, from.downEnd);
  CopyAtomic(to.retryTime, from.retryTime);
  CopyAtomic(to.attemptEndTime, from.attemptEndTime);
  CopyAtomic(to.downStatus, from.downStatus);
  CopyAtomic(to.downError, from.downError);
  CopyAtomic(to.downRetries, from.downRetries);
  CopyAtomic(to.installRetries, from.installRetries);
  CopyAtomic(to.retryValue, from.retryValue);
  CopyAtomic(to.installStart, from.installStart);
  CopyAtomic(to.installEnd, from.installEnd);
  CopyAtomic(to.installStatus, from.installStatus);
  CopyAtomic(to.installResult, from.installResult);
  CopyAtomic(to.mustInstall, from.mustInstall);
  CopyAtomic(to.downloadThreads, from.downloadThreads);
  CopyAtomic(to.bufferSize, from.bufferSize);
}

}  // namespace

// The copy constructor delegates here; plain members are assigned directly, and every atomic one
// goes through CopyState, both retry counters included.
PackageTask& PackageTask::operator=(const PackageTask& other) {
  if (this == &other)
    return *this;
  productId = other.productId;
  url = other.url;
  saveFolder = other.saveFolder;
  md5List = other.md5List;
  historyMd5 = other.historyMd5;
  packageVersion = other.packageVersion;
  targetVersion = other.targetVersion;
  expectedSize = other.expectedSize;
  fileName = other.fileName;
  productName = other.productName;
  exe = other.exe;
  args = other.args;
  installArgs = other.installArgs;
  compatLayers = other.compatLayers;
  packagePath = other.packagePath;
  installFolder = other.installFolder;
  installParams = other.installParams;
  installArgv = other.installArgv;
  exePath = other.exePath;
  isStartupProduct = other.isStartupProduct;
  type = other.type;
  sceneCode = other.sceneCode;
  strategyHit = other.strategyHit;
  sliceCount = other.sliceCount;
  concurrency = other.concurrency;
  strategyVersion = other.strategyVersion;
  networkTier = other.networkTier;
  tierMinMb = other.tierMinMb;
  tierMaxMb = other.tierMaxMb;
  CopyState(*this, other);
  return *this;
}

void ResetForDownload(PackageTask* task) {
  task->totalSize = 0;
  task->downloaded = 0;
  task->speed = 0;
  task->downStart = 0;
  task->downEnd = 0;
  task->retryTime = 0;
  task->attemptEndTime = 0;
  task->downStatus = kStateNotStarted;
  task->downError = 0;
  task->retryValue = 0;
  task->installStart = 0;
  task->installEnd = 0;
  task->installStatus = kStateNotStarted;
  task->installResult = 0;
  task->downloadThreads = 0;
  task->bufferSize = 0;
  // mustInstall returns to true, so any earlier false is lost.
  task->mustInstall = true;
  // The digest lists are cleared too, so no digest from the previous download is kept.
  task->md5List.clear();
  task->historyMd5.clear();
}

const char* PackageTypeText(int32_t type) {
  switch (type) {
    case PT_DOTNET:
      // These texts are fixed report values; any type other than the first two, unknown ones
      // included, reports as "product".
      return "donet";
    case PT_DEPENDENT:
      return "depend";
    default:
      return "product";
  }
}

std::string UrlHost(const std::string& url) {
  size_t scheme = url.find("://");
  if (scheme == std::string::npos)
    return url;
  size_t begin = scheme + 3;
  size_t end = url.find('/', begin);
  return url.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}
