// The ranges of an attempt: planning, starting, watching, restarting and
// splitting them.
#include <algorithm>
#include <cinttypes>
#include <map>

#include "engine/download_status.h"
#include "engine/multi_downloader.h"
#include "engine/range_plan.h"
#include "engine/server_counts.h"
#include "engine/tail_plan.h"
#include "foundation/log.h"
#include "net/curl_text.h"
#include "platform/clock.h"
#include "platform/memory.h"

namespace ns_Drav {

namespace {

DownloadStatus StatusForCurlError(int code) {
  switch (code) {
    case CURLE_COULDNT_CONNECT:
      return kStatusConnectFailed;
    case CURLE_SEND_ERROR:
      return kStatusSendFailed;
    case CURLE_RECV_ERROR:
    case CURLE_RANGE_ERROR:
      return kStatusReceiveFailed;
    case CURLE_COULDNT_RESOLVE_HOST:
      return kStatusDnsFailed;
    case CURLE_OPERATION_TIMEDOUT:
      return kStatusTimeout;
    case CURLE_SSL_CONNECT_ERROR:
    case 51:  // the certificate-check code of older libcurl
    case CURLE_PEER_FAILED_VERIFICATION:
      return kStatusSslFailed;
    case CURLE_TOO_MANY_REDIRECTS:
      return kStatusTooManyRedirects;
    case CURLE_GOT_NOTHING:
      return kStatusServerClosed;
    default:
      return kStatusOtherError;
  }
}

// The bytes of a try that count as progress: a whole range that is done,
// else only a try that wrote kRealProgressBytes or more.
int64_t ProgressOf(const RangeWorker& worker) {
  int64_t saved = worker.saved();
  return saved >= kRealProgressBytes || worker.state() == kRangeSuccess ? saved : 0;
}

bool IsBlockedPageRedirect(const std::string& url) {
  bool private_net =
      url.rfind("10.", 0) == 0 || url.rfind("192.", 0) == 0 || url.rfind("172.", 0) == 0;
  return private_net && url.find("disable.htm") != std::string::npos;
}

}  // namespace

int64_t CMultiDownloader::AvailableMemory() const {
  return GetAvailablePhysicalMemory();
}

bool CMultiDownloader::PlanRanges() {
  cached_size_ = 0;
  {
    std::lock_guard<std::mutex> hold(worker_list_lock_);
    pending_.clear();
  }
  if (file_.is_open())
    file_.FlushAndClose();
  int64_t total = total_size_;

  std::map<int64_t, int64_t> record;
  if (ReadResumeRecord(*files_, temp_path_, total, own_files_only_, &record) &&
      file_.OpenForWrite(temp_path_)) {
    LOG_INFO("[INFO] multi, resume download.");
    int64_t missing = 0;
    for (const auto& [start, end] : record)
      missing += end - start + 1;
    cached_size_ = std::max<int64_t>(total - missing, 0);
    LOG_INFO("[INFO] multi, total=[%" PRId64 "], cached=[%" PRId64 "], undownloaded=[%" PRId64 "].",
             total, cached_size_.load(), missing);
    PostEvent({.type = kEventResumed, .value = cached_size_});
    int started = 0;
    for (const auto& [start, end] : record) {
      // Beyond the connection count the recorded ranges wait their turn.
      if (started >= thread_count_ || !StartRangeWorker(start, end, buffer_size_, "")) {
        std::lock_guard<std::mutex> hold(worker_list_lock_);
        pending_.push_back({start, end});
      } else {
        ++started;
      }
    }
    return true;
  }

  if (!CreateTempFileForPlan())
    return false;
  if (!file_.OpenForWrite(temp_path_)) {
    LOG_ERROR("[ERROR] multi, create null file failed!");
    status_ = kStatusFileFailed;
    return false;
  }
  if (!range_supported_) {
    LOG_WARN("[WARN] not support range download.");
    if (!StartRangeWorker(0, -1, buffer_size_, "")) {
      std::lock_guard<std::mutex> hold(worker_list_lock_);
      pending_.push_back({0, total - 1});
    }
    return true;
  }
  int segments = SegmentsForSize(
      config_.enabled ? config_.segments : DefaultSegments(total, thread_count_), total);
  std::vector<ByteRange> plan = PlanSegments(total, segments);
  for (size_t i = 0; i < plan.size(); ++i) {
    if (static_cast<int>(i) < thread_count_ &&
        StartRangeWorker(plan[i].start, plan[i].end, buffer_size_, "")) {
      continue;
    }
    std::lock_guard<std::mutex> hold(worker_list_lock_);
    pending_.push_back(plan[i]);
  }
  if (!pending_.empty()) {
    LOG_INFO(
        "[INFO] multi, segment/concurrent decoupled: segments=[%d], active=[%d], "
        "pending=[%d].",
        segments, thread_count_, static_cast<int>(pending_.size()));
  }
  return true;
}

std::unique_ptr<RangeWorker> CMultiDownloader::MakeWorker(int64_t start,
                                                          int64_t end,
                                                          int64_t buffer,
                                                          const std::string& ip,
                                                          const RangeRetry& retry) {
  int64_t minimum = MinimumBufferSize(thread_count_);
  if (buffer < minimum) {
    LOG_ERROR("[ERROR] multi, buffer size [%" PRId64 "] less than minimum [%" PRId64
              "] for %d threads.",
              buffer, minimum, thread_count_);
    status_ = kStatusBufferError;
    return nullptr;
  }
  if (buffer < kMiB)
    LOG_WARN("[WARN] multi, free memory less 1MB, using reduced buffer size=[%d].",
             static_cast<int>(buffer));
  auto worker = std::make_unique<RangeWorker>();
  worker->set_pool(&pool_);
  worker->set_failure_repeats(&failure_repeats_);
  worker->set_log_start(!retry.quiet);
  std::string address = ip.empty() ? resolver_->PickHostIp() : ip;
  if (!worker->Init(url_, start, end, address, temp_path_))
    return nullptr;
  worker->set_file_size(total_size_);
  worker->set_buffer_size(static_cast<int>(buffer));
  worker->set_file_writer(this);
  if (config_.enabled) {
    worker->set_connect_timeout(config_.connectTimeout);
    worker->set_low_speed(config_.lowSpeedLimit, config_.lowSpeedTime);
  } else {
    worker->set_connect_timeout(timing_.connectTimeoutSeconds);
    worker->set_low_speed(1, timing_.lowSpeedTimeSeconds);
  }
  worker->set_stall_ms(timing_.stallMs);
  worker->set_start_delay_ms(retry.pauseMs);
  worker->failuresInARow = retry.failuresInARow;
  worker->set_tls(tls_);
  worker->set_https_only(https_only_);
  // A free connection is taken up at once, not at the next poll.
  worker->set_on_finished([this] { WakeMonitor(); });
  return worker;
}

void CMultiDownloader::LaunchWorker(RangeWorker* worker) {
  DownloadEvent ip;
  ip.type = kEventRangeIp;
  ip.text = worker->ip();
  PostEvent(std::move(ip));
  PostEvent({.type = kEventRangeStarted, .value = worker->undownloaded()});
  worker->Start();
}

bool CMultiDownloader::StartRangeWorker(int64_t start,
                                        int64_t end,
                                        int64_t buffer,
                                        const std::string& ip,
                                        WorkerListHook hook,
                                        const RangeRetry& retry) {
  std::unique_ptr<RangeWorker> worker = MakeWorker(start, end, buffer, ip, retry);
  if (!worker)
    return false;
  RangeWorker* started = worker.get();
  {
    // In the list before it runs: a checkpoint never misses a live range.
    std::lock_guard<std::mutex> hold(worker_list_lock_);
    if (canceled())
      return false;
    if (hook)
      hook();
    workers_.push_back(std::move(worker));
  }
  LaunchWorker(started);
  return true;
}

bool CMultiDownloader::StartPendingSegment(const std::string& ip) {
  if (pending_.empty())
    return false;
  ByteRange next = pending_.front();
  LOG_INFO("[INFO] multi, start pending segment range(%" PRId64 "~%" PRId64 "), remaining=[%d].",
           next.start, next.end, static_cast<int>(pending_.size()) - 1);
  int64_t buffer = std::min<int64_t>(buffer_size_, FreeMemoryBufferCap(AvailableMemory()));
  // The segment leaves the queue in the same step that its worker joins the
  // list, so that every checkpoint holds it exactly once.
  return StartRangeWorker(next.start, next.end, buffer, ip, [this] { pending_.pop_front(); });
}

// The connections in use: running ranges, and finished ones not handled yet,
// whose handling decides what their connection does next.
int CMultiDownloader::LiveWorkers() const {
  int live = 0;
  for (const auto& worker : workers_)
    live += !IsFinalRangeState(worker->state()) || !worker->reported ? 1 : 0;
  return live;
}

// The running ranges as the tail plan sees them; `order` gets their workers.
std::vector<RangeView> CMultiDownloader::RunningViews(std::vector<RangeWorker*>* order) const {
  std::vector<RangeView> views;
  uint64_t now = GetTickCountMs();
  for (const auto& worker : workers_) {
    // A range that keeps failing is left to its pauses: they keep a failing
    // server from being asked again at once.
    if (worker->state() != kRangeRunning || worker->start_ms() == 0 || worker->failuresInARow > 0)
      continue;
    RangeView view;
    view.missing = worker->undownloaded();
    view.received = worker->downloaded();
    uint64_t first = worker->first_data_ms();
    uint64_t last = first != 0 ? worker->last_data_ms() : worker->start_ms();
    view.activeMs = first != 0 ? static_cast<int64_t>(now - first) : 0;
    view.silentMs = now > last ? static_cast<int64_t>(now - last) : 0;
    views.push_back(view);
    order->push_back(worker.get());
  }
  return views;
}

// What one connection of this attempt has fetched per second on average.
double CMultiDownloader::ConnectionRate() const {
  uint64_t started = t_start_ms_.load();
  uint64_t now = GetTickCountMs();
  if (started == 0 || now <= started)
    return 0;
  int64_t bytes = retired_.downloaded;
  for (const auto& worker : workers_)
    bytes += worker->downloaded();
  double seconds = static_cast<double>(now - started) / 1000.0;
  return static_cast<double>(bytes) / seconds / std::max(1, target_connections_);
}

bool CMultiDownloader::TakeOverTail(const std::string& ip) {
  RangeWorker* started = nullptr;
  {
    // The cut, the new worker and the list change are one step for the
    // checkpoint thread.
    std::lock_guard<std::mutex> hold(worker_list_lock_);
    if (canceled())
      return false;
    std::vector<RangeWorker*> order;
    std::vector<RangeView> views = RunningViews(&order);
    // The quickest first byte of the attempt is its best guess of a round trip.
    for (const RangeWorker* worker : order) {
      int64_t first_byte = worker->first_byte_ms();
      if (first_byte >= 0 && (round_trip_ms_ < 0 || first_byte < round_trip_ms_))
        round_trip_ms_ = first_byte;
    }
    TailRules rules;
    rules.stallMs = TailStallMs(round_trip_ms_ < 0 ? 0 : round_trip_ms_);
    rules.connectionRate = ConnectionRate();
    TailCut cut = PickTailCut(views, rules);
    if (cut.index < 0)
      return false;
    RangeWorker* victim = order[static_cast<size_t>(cut.index)];
    int64_t old_end = 0;
    int64_t split = victim->CutTail(cut.keep, &old_end);
    if (split < 0)
      return false;
    if (cut.reason != TailReason::kSplit) {
      LOG_INFO("[INFO] multi, take over %s range(%" PRId64 "~%" PRId64 ").",
               cut.reason == TailReason::kSilent ? "silent" : "slow", split, old_end);
    }
    std::unique_ptr<RangeWorker> worker =
        MakeWorker(split, old_end, FreeMemoryBufferCap(AvailableMemory()), ip);
    if (!worker) {
      // The tail is already cut off its old range; it waits for a connection.
      pending_.push_front({split, old_end});
      return false;
    }
    started = worker.get();
    workers_.push_back(std::move(worker));
  }
  LaunchWorker(started);
  return true;
}

void CMultiDownloader::TuneConnections() {
  uint64_t now = GetTickCountMs();
  if (!tuner_.Due(now))
    return;
  TunerSample sample;
  sample.nowMs = now;
  sample.downloaded = Downloaded() - cached_size_;
  sample.tcpBytes = ReceivedTcpBytes();
  sample.target = target_connections_;
  sample.live = LiveWorkers();
  sample.failures = failed_ranges_;
  sample.threadCount = thread_count_;
  sample.maxConcurrent = max_concurrent_;
  target_connections_ = std::clamp(target_connections_ + tuner_.Step(sample), 1, max_concurrent_);
}

// Brings the live connections up to the target: waiting segments first,
// then help for the ranges that would end last.
bool CMultiDownloader::FillConnections(const std::string& ip) {
  bool started = false;
  while (range_supported_ && !canceled() && LiveWorkers() < target_connections_) {
    bool one = !pending_.empty() ? StartPendingSegment(ip) : TakeOverTail(ip);
    if (!one)
      break;
    started = true;
  }
  return started;
}

// One pass of the watch over the ranges. False when the attempt is over.
bool CMultiDownloader::MonitorPass(int* noProgress, int errorLimit) {
  // Progress is what reached the file: a range whose writes fail receives
  // bytes on every restart and would otherwise count as progress for ever,
  // and so would a server that cuts every answer short after a few KiB.
  int64_t before = Progressed();
  if (!backlog_)
    WaitForWorkers(timing_.monitorIntervalMs);
  backlog_ = false;
  ProgressTick();

  bool more = false;
  std::vector<RangeWorker*> finished;
  // Only this thread changes the list, so it reads it without the lock.
  for (const auto& worker : workers_) {
    if (!worker->finished()) {
      more = true;
      continue;
    }
    if (!worker->reported) {
      worker->reported = true;
      finished.push_back(worker.get());
      more = true;
      // A burst of finished ranges is spread over passes, so progress goes on.
      if (finished.size() == 3) {
        backlog_ = true;
        break;
      }
    }
  }
  bool over = false;
  for (RangeWorker* worker : finished) {
    // Its thread goes before a new range starts: a finished thread that is
    // not joined keeps its stack.
    worker->Release();
    bool started = false;
    HandleFinished(worker, &started);
    if (Progressed() != before) {
      *noProgress = 0;
    } else if (status_ != kStatusSuccess || worker->state() == kRangeFailed) {
      if (++*noProgress >= errorLimit) {
        LOG_ERROR("[ERROR] multi, too many errors without progress (cnt=%d >= %d), break.",
                  *noProgress, errorLimit);
        over = true;
        break;
      }
    }
    if (started) {
      more = true;
      if (!canceled())
        status_ = kStatusSuccess;
    }
  }
  RetireWorkers();
  if (over)
    return false;
  if (more) {
    TuneConnections();
    // A connection that found no work when it came free, or whose range
    // went silent, is put to use as soon as there is some.
    FillConnections(std::string());
  }
  return more;
}

void CMultiDownloader::MapWorkerError(RangeWorker* worker) {
  // A failure that stays out of the log takes these lines with it.
  bool logged = worker->failure_logged();
  int result = worker->curl_result();
  if (result != CURLE_OK && result != CURLE_WRITE_ERROR && result != CURLE_ABORTED_BY_CALLBACK) {
    if (logged)
      LOG_ERROR("[ERROR] multi, curl_error=[%d][%s].", result, CurlErrorText(result).c_str());
    status_ = StatusForCurlError(result);
    if (result == CURLE_RANGE_ERROR)
      range_supported_ = false;
  }
  if (worker->write_failed()) {
    int error = write_error_.load();
    if (error == kErrorDiskFull) {
      if (logged)
        LOG_ERROR("[ERROR] multi, disk space not enough!");
      status_ = kStatusDiskFull;
      PostEvent(
          {.type = kEventFileError, .fileErrorKind = kFileErrorDiskFull, .systemError = error});
    } else {
      status_ = kStatusFileFailed;
    }
  }
  switch (worker->refusal()) {
    case BodyRefusal::kRangeIgnored:
      if (logged) {
        LOG_WARN("[WARN] multi, server ignored the range, range(%" PRId64 "~%" PRId64 ").",
                 worker->range_start(), worker->range_end());
      }
      range_supported_ = false;
      status_ = kStatusReceiveFailed;
      break;
    case BodyRefusal::kSizeMismatch:
      if (logged)
        LOG_ERROR("[ERROR] multi, server file size differs, ip=[%s].", worker->ip().c_str());
      status_ = kStatusSizeError;
      break;
    default:
      break;
  }
  int code = worker->http_code();
  if (code == 416) {
    range_supported_ = false;
    status_ = kStatusReceiveFailed;
  } else if (code == 0 && result == CURLE_OPERATION_TIMEDOUT) {
    status_ = kStatusTimeout;
  } else if (code >= 400) {
    // An error answer would otherwise be retried forever without a status.
    status_ = kStatusDownloadFailed;
  }
  if (IsBlockedPageRedirect(worker->effective_url()))
    range_supported_ = false;
}

void CMultiDownloader::HandleFinished(RangeWorker* worker, bool* started) {
  MapWorkerError(worker);
  if (canceled()) {
    status_ = kStatusCanceled;
    return;
  }
  switch (worker->state()) {
    case kRangeSuccess: {
      if (!range_supported_)
        break;
      if (!pending_.empty()) {
        *started = StartPendingSegment(worker->ip());
        break;
      }
      *started = FillConnections(worker->ip());
      break;
    }
    case kRangeFailed:
      ++failed_ranges_;
      if (range_supported_)
        *started = RestartFailedRange(worker);
      break;
    case kRangeCanceled:
      status_ = kStatusCanceled;
      break;
    default:
      break;
  }
}

bool CMultiDownloader::RestartFailedRange(RangeWorker* failed) {
  // From the last byte that reached the file: bytes received but not
  // written are fetched again.
  int64_t start = failed->range_start() + failed->saved();
  int64_t end = failed->effective_end();
  if (start > end)
    return false;
  bool logged = failed->failure_logged();
  if (logged)
    LOG_INFO("[INFO] multi, failed, redownload range(%" PRId64 "~%" PRId64 ").", start, end);
  RangeRetry retry;
  retry.failuresInARow = failed->saved() >= kRealProgressBytes ? 0 : failed->failuresInARow + 1;
  retry.pauseMs = RestartPauseMs(retry.failuresInARow, timing_);
  retry.quiet = !logged;
  if (logged && retry.failuresInARow >= 2) {
    LOG_INFO("[INFO] multi, range(%" PRId64 "~%" PRId64
             ") failed %d times in a row without progress, next try in %" PRId64 " ms.",
             start, end, retry.failuresInARow, retry.pauseMs);
  }
  return StartRangeWorker(
      start, end, FreeMemoryBufferCap(AvailableMemory()), "",
      [failed] { failed->superseded = true; }, retry);
}

void CMultiDownloader::RetireWorkers() {
  std::vector<std::unique_ptr<RangeWorker>> retired;
  std::lock_guard<std::mutex> hold(worker_list_lock_);
  for (auto& worker : workers_) {
    if (!worker->reported || !(worker->superseded || worker->state() == kRangeSuccess))
      continue;
    retired_.downloaded += worker->downloaded();
    retired_.progressed += ProgressOf(*worker);
    retired.push_back(std::move(worker));
  }
  std::erase(workers_, nullptr);
}

void CMultiDownloader::StopAllWorkers() {
  {
    std::lock_guard<std::mutex> hold(worker_list_lock_);
    for (auto& worker : workers_)
      worker->Cancel();
  }
  // Only this thread changes the list; the joins need no lock.
  for (auto& worker : workers_)
    worker->Release();
}

void CMultiDownloader::ReleaseWorkers() {
  std::vector<std::unique_ptr<RangeWorker>> released;
  {
    std::lock_guard<std::mutex> hold(worker_list_lock_);
    released.swap(workers_);
    pending_.clear();
    retired_ = {};
  }
  released.clear();  // each worker's destructor waits for its thread
  pool_.Clear();     // the next attempt starts on fresh connections
}

int64_t CMultiDownloader::CachedPlus(int64_t (*count)(const RangeWorker&),
                                     int64_t RetiredCounts::*retired) const {
  std::lock_guard<std::mutex> hold(worker_list_lock_);
  int64_t sum = cached_size_ + retired_.*retired;
  for (const auto& worker : workers_)
    sum += count(*worker);
  return sum;
}

int64_t CMultiDownloader::Downloaded() const {
  return CachedPlus([](const RangeWorker& worker) { return worker.downloaded(); },
                    &RetiredCounts::downloaded);
}

int64_t CMultiDownloader::Progressed() const {
  return CachedPlus(&ProgressOf, &RetiredCounts::progressed);
}

std::vector<ByteRange> CMultiDownloader::MissingRanges() const {
  std::vector<ByteRange> missing;
  std::lock_guard<std::mutex> hold(worker_list_lock_);
  for (const auto& worker : workers_) {
    if (worker->superseded)
      continue;
    // saved, not downloaded: bytes still in a buffer are not in the file.
    int64_t start = worker->range_start() + worker->saved();
    int64_t end = worker->effective_end();
    if (start <= end)
      missing.push_back({start, end});
  }
  missing.insert(missing.end(), pending_.begin(), pending_.end());
  return missing;
}

int64_t CMultiDownloader::WrittenPrefix() const {
  int64_t prefix = total_size_;
  for (const ByteRange& range : MissingRanges())
    prefix = std::min(prefix, range.start);
  return prefix;
}

bool CMultiDownloader::AllBytesPresent() const {
  return MissingRanges().empty();
}

}  // namespace ns_Drav
