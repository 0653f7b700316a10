// The downloader's file work: the size query, the temporary file, progress
// with its resume-record checkpoints, and the final checks.
#include <algorithm>
#include <cinttypes>
#include <system_error>

#include "engine/download_status.h"
#include "engine/file_md5.h"
#include "engine/multi_downloader.h"
#include "engine/range_plan.h"
#include "foundation/digest.h"
#include "foundation/log.h"
#include "net/curl_text.h"
#include "net/remote_size.h"
#include "net/resolve_pin.h"
#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/file_trust.h"

namespace ns_Drav {

namespace {

constexpr int kSizeQueryTries = 10;
constexpr int kSizeQueryHeadTries = 6;
constexpr int64_t kCheckpointEvery = 30 * kMiB;
constexpr int kMd5Tries = 5;

}  // namespace

int64_t CMultiDownloader::QuerySize() {
  std::string ip = resolver_->PickHostIp();
  CurlEasy easy = pool_.Take(ip);
  if (!easy) {
    LOG_ERROR("[ERROR] multi, curl_easy_init failed!");
    return 0;
  }
  SizeRequest request;
  request.url = url_;
  request.pins = ResolvePins(url_, ip);
  request.tls = tls_;
  request.schemes = https_only_ ? Schemes::kHttpsOnly : Schemes::kHttpAndHttps;
  request.abort = &canceled_;
  for (int attempt = 0; attempt < kSizeQueryTries && !canceled(); ++attempt) {
    // Some servers answer HEAD badly; then a GET that stops at its headers.
    request.get = attempt >= kSizeQueryHeadTries;
    SizeReply reply = RequestRemoteSize(easy.get(), request);
    if (reply.result != CURLE_OK) {
      LOG_ERROR("[ERROR] multi, curl_easy_perform failed! error=[%d][%s].", reply.result,
                CurlErrorText(reply.result).c_str());
    } else if (reply.info != CURLE_OK) {
      LOG_ERROR("[ERROR] multi, curl_easy_getinfo failed! error=[%d][%s].", reply.info,
                CurlErrorText(reply.info).c_str());
    } else if (reply.httpCode >= 200 && reply.httpCode <= 299 && reply.length > 0) {
      if (reply.complete)
        pool_.Give(ip, std::move(easy));  // the first range may use its connection
      return reply.length;                // the size of an error page is no package size
    }
    WaitMs(timing_.sizeQueryRetryMs);
  }
  return 0;
}

bool CMultiDownloader::CreateTempFileForPlan() {
  int error = 0;
  int result = CreateTempFile(*files_, temp_path_, total_size_, own_files_only_, &error);
  LOG_INFO("[INFO] multi, create tmp file=[%s], ret=[%d][%d].", temp_path_.c_str(), result, error);
  if (result == kTempFileCreated)
    return true;
  if (result == kTempFileNoSpace) {
    LOG_ERROR("[ERROR] multi, disk space not enough!");
    status_ = kStatusDiskFull;
    PostEvent({.type = kEventFileError, .fileErrorKind = kFileErrorDiskFull, .systemError = error});
  } else {
    LOG_ERROR("[ERROR] multi, create null file failed!");
    status_ = kStatusFileFailed;
    PostEvent(
        {.type = kEventFileError, .fileErrorKind = kFileErrorNotCreated, .systemError = error});
  }
  return false;
}

void CMultiDownloader::ProgressTick(bool checkpoints) {
  int64_t downloaded = Downloaded();
  int64_t total = total_size_;
  if (downloaded != last_reported_) {
    last_reported_ = downloaded;
    int64_t ms = std::max<int64_t>(1000, GetTickCountMs() - t_start_ms_);
    DownloadEvent event;
    event.type = kEventProgress;
    event.progress.total = total;
    event.progress.downloaded = std::min(downloaded, total);
    event.progress.speed =
        static_cast<int32_t>(std::min<int64_t>((downloaded - cached_size_) * 1000 / ms, INT32_MAX));
    PostEvent(std::move(event));
  }
  if (follower_)
    follower_->Advance(WrittenPrefix());
  if (last_checkpoint_ > downloaded)
    last_checkpoint_ = 0;
  if (checkpoints && downloaded - last_checkpoint_ >= kCheckpointEvery) {
    last_checkpoint_ = downloaded;
    checkpoint_.Request();
  }
}

void CMultiDownloader::JoinCheckpoint() {
  checkpoint_.Wait();
}

bool CMultiDownloader::SaveResumeRecord() {
  std::vector<ByteRange> entries = MissingRanges();
  if (entries.empty())
    return false;
  // The entries were taken before this sync: every byte they count as
  // present is on the device before the record that says so.
  file_.Sync();
  std::string record = EncodeResumeRecord(entries);
  if (!file_.WriteAt(total_size_, static_cast<int64_t>(record.size()), record.data(), true)) {
    LOG_ERROR("[ERROR] multi, write cache info failed! write count.");
    return false;
  }
  return true;
}

// Run as root, the package goes only into a folder that no other user can
// change, reached without a link of theirs: in one they could write, a file
// checked now could be replaced, or a link redirect the bytes, before the
// package is used.
bool CMultiDownloader::CheckSaveFolder() {
  if (!own_files_only_)
    return true;
  int error = 0;
  FolderTrust trust = CheckOwnFolder(save_dir_, &error);
  if (trust == FolderTrust::kOwn)
    return true;
  LOG_ERROR("[ERROR] multi, save folder refused: %s! dir=[%s], error=[%d].", FolderTrustText(trust),
            save_dir_.c_str(), error);
  return false;
}

// A file another user planted under the package's name is never taken for
// the package, even with the right bytes: they could change it later.
bool CMultiDownloader::IsOwnTarget() {
  if (!own_files_only_)
    return true;
  int error = 0;
  int fd = files_->Open(target_path_, FileOpen::kExistingRead, &error);
  if (fd < 0)
    return false;
  bool own = IsUsableFile(fd, target_path_, true);
  files_->Close(fd);
  return own;
}

bool CMultiDownloader::CheckFileSize(const std::string& path, bool report) {
  int64_t local = GetLocalFileSize(path);
  if (local == total_size_)
    return true;
  if (report) {
    PostEvent({.type = kEventFileError, .fileErrorKind = kFileErrorSizeMismatch});
    status_ = kStatusSizeError;
    LOG_ERROR("[ERROR] multi, check file size incorrect! local_size=[%" PRId64
              "], dst_size=[%" PRId64 "]",
              local, total_size_.load());
  }
  return false;
}

bool CMultiDownloader::CheckMd5(const std::string& path, bool report) {
  if (server_md5_.size() < 3)
    return false;
  bool matched = false;
  for (int attempt = 0; attempt < kMd5Tries && !matched; ++attempt) {
    if (attempt > 0) {
      int64_t delay = attempt * timing_.md5RetryStepMs;
      LOG_INFO("[INFO] multi, check md5 retry=[%d/%d], delay=[%d]ms.", attempt, kMd5Tries,
               static_cast<int>(delay));
      if (!WaitMs(delay))
        break;
    }
    std::string digest;
    // The first check takes the digest hashed while the file arrived.
    if (attempt == 0 && report && follower_)
      digest = follower_->Finish();
    if (digest.empty())
      digest = FileMd5(*files_, path);
    if (attempt == 0 && report) {
      DownloadEvent event;
      event.type = kEventFileMd5;
      event.text = digest;
      PostEvent(std::move(event));
    }
    if (Md5ListContains(server_md5_, digest)) {
      LOG_INFO("[INFO] multi, check md5 ok .  retry=[%d], file_md5=[%s].", attempt, digest.c_str());
      matched = true;
      break;
    }
    LOG_WARN("[WARN] multi, check md5 failed! retry=[%d/%d], file_md5=[%s], expected=[%s].",
             attempt, kMd5Tries, digest.c_str(), server_md5_.c_str());
    if (attempt < kMd5Tries - 1)
      continue;
    LOG_WARN("[WARN] multi, all retries failed, try flush file buffers again.");
    int error = 0;
    int fd = files_->Open(path, FileOpen::kExistingReadWrite, &error);
    if (fd < 0)
      break;
    uint64_t started = GetTickCountMs();
    if (files_->Sync(fd) == kErrorSuccess) {
      LOG_INFO("[INFO] multi, re-flush file buffers ok, cost=[%d]ms.",
               static_cast<int>(GetTickCountMs() - started));
    }
    files_->Close(fd);
    if (!WaitMs(timing_.md5ReflushWaitMs))
      break;
    digest = FileMd5(*files_, path);
    if (Md5ListContains(server_md5_, digest)) {
      LOG_INFO("[INFO] multi, check md5 ok after re-flush, file_md5=[%s].", digest.c_str());
      matched = true;
    } else {
      LOG_ERROR("[ERROR] multi, check md5 still failed after re-flush! file_md5=[%s].",
                digest.c_str());
    }
  }
  if (!matched && canceled()) {
    if (report)
      status_ = kStatusCanceled;  // the checks ended with the cancel
    return false;
  }
  if (!matched) {
    LOG_ERROR("[ERROR] multi, check md5 failed after all retries!");
    if (report)
      status_ = kStatusMd5Failed;
    return false;
  }
  if (report)
    PostEvent({.type = kEventMd5Match});
  return true;
}

}  // namespace ns_Drav
