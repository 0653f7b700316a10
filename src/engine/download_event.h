// Events that a download raises, and the observer that receives them.
#ifndef QEL_ENGINE_DOWNLOAD_EVENT_H_
#define QEL_ENGINE_DOWNLOAD_EVENT_H_

#include <cstdint>
#include <string>

#include "engine/download_status.h"

namespace ns_Drav {

enum DownloadEventType : int32_t {
  kEventFileName = 0,            // text: the package's file name
  kEventFileSize = 1,            // value: total size
  kEventFinished = 2,            // status: the final one
  kEventProgress = 3,            // progress
  kEventRangeStarted = 4,        // value: undownloaded bytes of the new range
  kEventBegin = 7,               //
  kEventRangeIp = 8,             // text: address of the new range (may be empty)
  kEventRetry = 9,               // attempt
  kEventAttemptEnd = 10,         // attempt, status
  kEventFileMd5 = 11,            // text: the file's digest
  kEventMd5Match = 12,           //
  kEventFileError = 13,          // fileErrorKind, systemError
  kEventPackageInfoFailed = 14,  // reason
  kEventDnsCacheCleared = 15,    // status: the current one
  kEventDnsQueried = 16,         // text: host + ":" + addresses joined with ","
  kEventPrepare = 17,            //
  kEventThreadConfig = 18,       // connections, bufferSize
  kEventResumed = 19,            // value: bytes the file held when the attempt began
};

// The reason of event 14: the package's size was not learned.
constexpr int32_t kInfoSizeNotLearned = 2;

enum FileErrorKind : int32_t {
  kFileErrorNotCreated = 1,
  kFileErrorRenameFailed = 2,
  kFileErrorDiskFull = 3,
  kFileErrorSizeMismatch = 4,
};

struct DownloadProgress {
  int32_t reserved = -1;
  int64_t total = 0;
  int64_t downloaded = 0;
  int32_t speed = 0;  // bytes per second
};

// One event of one task; each type fills the fields its comment names. A
// plain value: observers may keep copies.
struct DownloadEvent {
  int32_t reserved = -1;
  int32_t taskId = 0;
  DownloadEventType type = kEventFileName;
  std::string text;
  int64_t value = 0;
  DownloadProgress progress;
  int32_t attempt = 0;  // attempt number, from 0
  DownloadStatus status = kStatusSuccess;
  FileErrorKind fileErrorKind{};
  int32_t systemError = 0;  // the operating system's error number
  int32_t reason = 0;
  int32_t connections = 0;
  int32_t bufferSize = 0;  // bytes per connection
};

// Receives every event of a download, synchronously, on the thread that
// raised it (mostly the task's download thread).
class IObserver {
 public:
  virtual ~IObserver() = default;
  virtual void OnEvent(const DownloadEvent& event) = 0;
};

}  // namespace ns_Drav

#endif  // QEL_ENGINE_DOWNLOAD_EVENT_H_
