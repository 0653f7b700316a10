/*
 * Downloads one byte range with a libcurl handle on a thread of its own and writes the bytes
 * through an IFileWriter at their offsets. Init sets up the handle, taken from the pool or made
 * fresh, with a Range header, a pinned address and the two callbacks. The setters come next, then
 * Start, which applies the timeouts and starts Run. During curl_easy_perform, OnWrite hands each
 * piece to Receive, which checks the response once and accepts bytes up to the current end under
 * range_lock_, so CutTail can shrink the range meanwhile. It gathers the bytes into blocks and
 * flushes them. OnProgress and Run move the state into one final state through SetFinalState; Run
 * then logs, may return the handle to the pool, sets finished_ and calls on_finished_.
 */
#include "engine/range_worker.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstring>
#include <ctime>
#include <new>
#include <system_error>

#include "engine/content_range.h"
#include "foundation/log.h"
#include "net/curl_text.h"
#include "net/resolve_pin.h"
#include "platform/clock.h"

namespace ns_Drav {

namespace {

constexpr char kUserAgent[] = "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1; Trident/4.0)";
// libcurl's receive buffer: large reads mean fewer calls per megabyte.
constexpr long kReceiveBufferSize = 512 * 1024;
// libcurl hands the body over in pieces of 16 KiB. They are gathered into
// blocks of this size (at most the configured buffer): one positioned write,
// and one turn of the file's lock, per block instead of per piece, while the
// block still sits in the processor's cache when it is written.
constexpr int64_t kWriteBlock = 128 * 1024;

}  // namespace

RangeWorker::RangeWorker() = default;

// Release cancels, joins the thread and frees the handle, so the object never goes away under its
// running thread.
RangeWorker::~RangeWorker() {
  Release();
}

bool RangeWorker::Init(const std::string& url,
                       int64_t rangeStart,
                       int64_t rangeEnd,
                       const std::string& ip,
                       const std::string& tempPath) {
  url_ = url;
  range_start_ = rangeStart;
  // Stored with release ordering because other threads read the end through range_end() and
  // CutTail.
  range_end_.store(rangeEnd, std::memory_order_release);
  ip_ = ip;
  temp_path_ = tempPath;
  EnsureCurlGlobalInit();
  // A handle from the pool for the same address may carry the open connection of an earlier range.
  easy_ = pool_ ? pool_->Take(ip) : CurlEasy(curl_easy_init());
  if (!easy_) {
    LOG_ERROR("[ERROR] easy=[%p], init failed!", static_cast<void*>(this));
    return false;
  }
  CURL* easy = easy_.get();
  curl_easy_setopt(easy, CURLOPT_URL, url_.c_str());
  if (url_.find("http://") != std::string::npos)
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));

  // Start 100 and end 199 give "bytes=100-199". An end of 0 or less, or one below the start,
  // leaves it open, as in "bytes=100-".
  std::string range = "Range: bytes=" + std::to_string(rangeStart) + "-";
  if (rangeEnd > 0 && rangeEnd >= rangeStart)
    range += std::to_string(rangeEnd);
  // HTTP/1.0 closes after each response unless asked otherwise; an open
  // connection lets the next range skip the handshake and TCP's slow start.
  header_list_ = CurlList({range, "Accept-Encoding: identity", "Cache-Control: no-cache",
                           "Pragma: no-cache", "Connection: keep-alive"});
  // libcurl keeps the pointer to this list rather than a copy, so the list lives in a member for
  // as long as the handle uses it.
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, header_list_.get());

  // The resolve entries make libcurl connect to ip_ while the URL keeps its host name.
  resolve_list_ = CurlList(ResolvePins(url_, ip_));
  curl_easy_setopt(easy, CURLOPT_RESOLVE, resolve_list_.get());
  curl_easy_setopt(easy, CURLOPT_TCP_FASTOPEN, 1L);
  curl_easy_setopt(easy, CURLOPT_TCP_NODELAY, 1L);
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "identity");
  curl_easy_setopt(easy, CURLOPT_USERAGENT, kUserAgent);
  // This keeps libcurl from using signals for timeouts, which matters because each worker runs on
  // its own thread.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_FILETIME, 1L);
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
  // The static trampolines get this worker back through the WRITEDATA and XFERINFODATA pointers.
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &RangeWorker::OnWrite);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
  // Progress reports must be on, or OnProgress never runs and cancel, completion and stall checks
  // never happen.
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &RangeWorker::OnProgress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
  if (log_start_) {
    LOG_INFO("[INFO] easy=[%p], init, host=[%s], range(%" PRId64 "~%" PRId64 ")",
             static_cast<void*>(this), ip_.c_str(), rangeStart, rangeEnd);
  }
  return true;
}

// This runs from Start, so the timeout and safety settings made between Init and Start take
// effect. libcurl aborts when the speed stays below low_speed_limit_ bytes per second for
// low_speed_time_ seconds.
void RangeWorker::ApplyTransferOptions() {
  CURL* easy = easy_.get();
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(connect_timeout_));
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(low_speed_limit_));
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(low_speed_time_));
  ApplyTransferSafety(easy, tls_, https_only_ ? Schemes::kHttpsOnly : Schemes::kHttpAndHttps);
}

bool RangeWorker::Start() {
  int idle = kRangeIdle;
  // Only the first caller moves idle to running; a worker with no handle, or one already canceled,
  // fails here.
  if (!easy_ || !state_.compare_exchange_strong(idle, kRangeRunning)) {
    // Canceled before it ran: no thread will end it, so it ends here.
    if (!thread_.joinable())
      finished_.store(true, std::memory_order_release);
    return false;
  }
  t_start_ = UnixTimeSeconds();
  ApplyTransferOptions();
  try {
    // Creating the thread can throw. The worker then ends as failed and finished with no thread,
    // and nothing is logged because SetFinalState is skipped.
    thread_ = std::thread(&RangeWorker::Run, this);
  } catch (const std::system_error&) {
    state_.store(kRangeFailed, std::memory_order_release);
    FreeHandle();
    finished_.store(true, std::memory_order_release);
    return false;
  }
  return true;
}

void RangeWorker::Cancel() {
  int current = state_.load(std::memory_order_acquire);
  // The weak exchange retries after a spurious failure or a concurrent change; once the state is
  // final, the loop ends without doing anything.
  while (current == kRangeIdle || current == kRangeRunning || current == kRangePaused) {
    if (state_.compare_exchange_weak(current, kRangeCanceled)) {
      last_data_ms_.store(GetTickCountMs(), std::memory_order_release);
      { std::lock_guard<std::mutex> hold(wait_lock_); }
      wait_wake_.notify_all();
      return;
    }
  }
}

void RangeWorker::Resume() {
  int paused = kRangePaused;
  // Nothing pauses a transfer through libcurl, so there is nothing to wake.
  if (state_.compare_exchange_strong(paused, kRangeRunning))
    last_data_ms_.store(GetTickCountMs(), std::memory_order_release);
}

// The order matters: cancel so the thread ends, join it, and only then free the handle the thread
// was using.
void RangeWorker::Release() {
  Cancel();
  if (thread_.joinable())
    thread_.join();
  FreeHandle();
  buffer_.reset();
}

int64_t RangeWorker::effective_end() const {
  int64_t end = range_end();
  // An open range ends at the last byte of the file: a file of 1000 bytes gives 999.
  return end >= 0 ? end : file_size_ - 1;
}

int64_t RangeWorker::undownloaded() const {
  // Start 100, end 199 and 40 bytes downloaded give 199 - 140 + 1 = 60.
  int64_t left = effective_end() - (range_start_ + downloaded()) + 1;
  return left > 0 ? left : 0;
}

int64_t RangeWorker::CutTail(int64_t keep, int64_t* oldEnd) {
  // The lock keeps Receive from accepting bytes past the old end while the new end is worked out
  // and stored.
  std::lock_guard<std::mutex> hold(range_lock_);
  if (state() != kRangeRunning || keep < 0)
    return -1;
  int64_t end = effective_end();
  int64_t left = undownloaded();
  if (left <= keep)
    return -1;
  // A range keeps at least its first byte: an empty one has no end to give.
  int64_t split = std::max(end - (left - keep) + 1, range_start_ + 1);
  // Only a one-byte range gets here, since split is at least range_start_ + 1.
  if (split > end)
    return -1;
  range_end_.store(split - 1, std::memory_order_release);
  *oldEnd = end;
  return split;
}

size_t RangeWorker::OnWrite(char* data, size_t size, size_t count, void* self) {
  // libcurl ends the transfer with a write error whenever the returned count differs from size *
  // count.
  return static_cast<RangeWorker*>(self)->Receive(data, size * count);
}

// A nonzero return aborts the transfer. The checks run in order: cancel, a range already complete
// (for instance after CutTail with keep 0), then a stall.
int RangeWorker::OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  RangeWorker* worker = static_cast<RangeWorker*>(self);
  int state = worker->state();
  if (state == kRangeCanceled) {
    // The state is already final, so this call only writes out the bytes gathered so far.
    worker->SetFinalState(kRangeCanceled);
    return 1;
  }
  // A paused or idle worker keeps its transfer open and is not checked for a stall.
  if (state != kRangeRunning)
    return 0;
  if (worker->range_start_ + worker->downloaded() > worker->effective_end()) {
    worker->SetFinalState(kRangeSuccess);
    return 2;
  }
  uint64_t last = worker->last_data_ms_.load(std::memory_order_acquire);
  // A stall is counted only once last_data_ms_ is set by the first byte, Cancel or Resume; before
  // that, libcurl's own connect and low-speed limits apply.
  if (last != 0 && GetTickCountMs() - last > static_cast<uint64_t>(worker->stall_ms_)) {
    worker->stalled_ = true;
    worker->SetFinalState(kRangeFailed);
    return 3;
  }
  return 0;
}

// Only bytes of the asked range from a 2xx answer are package data: an error
// page, or a whole file sent for a range that starts later, must never reach
// the file at this range's offset.
bool RangeWorker::AcceptResponse() {
  CURL* easy = easy_.get();
  long code = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
  http_code_.store(static_cast<int>(code), std::memory_order_release);
  BodyRefusal refusal = BodyRefusal::kNone;
  // Any status outside 200 to 299 refuses the body, whatever the headers say.
  if (code < 200 || code > 299) {
    refusal = BodyRefusal::kHttpError;
  } else if (code == 206) {
    curl_header* header = nullptr;
    int64_t first = -1, total = -1;
    if (curl_easy_header(easy, "Content-Range", 0, CURLH_HEADER, -1, &header) != CURLHE_OK ||
        !ParseContentRange(header->value, &first, &total) || first != range_start_) {
      refusal = BodyRefusal::kRangeIgnored;
    } else if (total >= 0 && file_size_ > 0 && total != file_size_) {
      refusal = BodyRefusal::kSizeMismatch;
    }
  } else {
    curl_off_t length = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (range_start_ != 0)
      refusal = BodyRefusal::kRangeIgnored;
    else if (length >= 0 && file_size_ > 0 && length != file_size_)
      refusal = BodyRefusal::kSizeMismatch;
  }
  refusal_.store(static_cast<int>(refusal), std::memory_order_release);
  return refusal == BodyRefusal::kNone;
}

size_t RangeWorker::Receive(const char* data, size_t length) {
  // The check runs on the first piece of the body, when the status and headers are all in.
  if (!response_checked_) {
    response_checked_ = true;
    if (!AcceptResponse())
      return 0;
  }
  // After a cancel, a finished range or a failed write, the transfer stops.
  if (state() != kRangeRunning || write_failed())
    return 0;
  // Pieces are gathered into blocks; a piece that fills a block by itself
  // goes from libcurl's buffer straight to the file.
  const int64_t block = std::min<int64_t>(kWriteBlock, buffer_size_);
  // With the defaults, the block is min(128 KiB, 5 MiB) = 128 KiB, so eight 16 KiB pieces make one
  // write. A piece of at least a block's size goes straight to the file.
  bool gather = static_cast<int64_t>(length) < block;
  if (gather && !buffer_) {
    // The buffer is made only when a piece has to be gathered, and SetFinalState drops it again.
    buffer_.reset(new (std::nothrow) char[static_cast<size_t>(block)]);
    if (!buffer_) {
      LOG_ERROR("[ERROR] easy=[%p], new buf failed! size=[%d].", static_cast<void*>(this),
                buffer_size_);
      return length;
    }
  }
  uint64_t now = GetTickCountMs();
  last_data_ms_.store(now, std::memory_order_release);
  // The first piece also records the time to the first byte.
  if (first_data_ms_.load(std::memory_order_relaxed) == 0) {
    first_data_ms_.store(now, std::memory_order_release);
    first_byte_ms_.store(RequestToFirstByteMs(), std::memory_order_release);
  }
  int64_t accepted;
  {
    std::lock_guard<std::mutex> hold(range_lock_);
    // Bytes past the current end are not taken: a 16384-byte piece with 1000 bytes missing gives
    // 1000. The shorter return then makes libcurl stop the transfer.
    accepted = std::min<int64_t>(static_cast<int64_t>(length), undownloaded());
    // downloaded_ counts accepted bytes before they are written, while saved_ counts only bytes
    // the writer took.
    downloaded_.fetch_add(accepted, std::memory_order_acq_rel);
  }
  const char* at = data;
  int64_t left = accepted;
  if (!gather) {
    FlushBuffer();  // what was gathered goes first: the file is written in order
    Flush(at, left);
    left = 0;
  }
  while (left > 0) {
    // A piece can straddle a block: with 120 KiB buffered, 8 KiB of a 16 KiB piece fills the block
    // and is flushed, and the other 8 KiB starts the next block.
    int64_t take = std::min<int64_t>(left, block - buffered_);
    memcpy(buffer_.get() + buffered_, at, static_cast<size_t>(take));
    buffered_ += take;
    at += take;
    left -= take;
    if (buffered_ == block)
      FlushBuffer();
  }
  // A completed range ends at once as a success, and that flushes whatever is still buffered.
  if (undownloaded() == 0)
    SetFinalState(kRangeSuccess);
  return static_cast<size_t>(accepted);
}

void RangeWorker::Flush(const char* data, int64_t length) {
  if (!writer_ || !data || length <= 0 || write_failed())
    return;
  // Bytes are written in order, so the next offset is always the range start plus what was saved.
  int64_t written = writer_->WriteAt(range_start_ + saved(), length, data);
  if (written == length)
    saved_.fetch_add(written, std::memory_order_acq_rel);
  else
    write_failed_.store(true, std::memory_order_release);
}

void RangeWorker::FlushBuffer() {
  if (buffer_ && buffered_ > 0)
    Flush(buffer_.get(), buffered_);
  buffered_ = 0;
}

void RangeWorker::SetFinalState(int state) {
  // The flush comes before the state changes, so saved() is final by the time another thread sees
  // the final state.
  FlushBuffer();
  buffer_.reset();
  if (state == kRangeSuccess && write_failed())
    state = kRangeFailed;
  int current = state_.load(std::memory_order_acquire);
  // The first final state wins, because callbacks and Run may both try. Only the winner records
  // the end time, the speed and the log line.
  do {
    if (IsFinalRangeState(current))
      return;  // a final state never changes
  } while (!state_.compare_exchange_weak(current, state));
  t_end_ = UnixTimeSeconds();
  curl_off_t speed = 0;
  if (easy_)
    curl_easy_getinfo(easy_.get(), CURLINFO_SPEED_DOWNLOAD_T, &speed);
  speed_ = static_cast<double>(speed);
  if (state == kRangeSuccess) {
    LOG_INFO("[INFO] easy=[%p], success. range(%" PRId64 "~%" PRId64 "), downloaded=[%" PRId64
             "], undownloaded=[%" PRId64 "], saved=[%" PRId64 "], speed=[%.0f B/s].",
             static_cast<void*>(this), range_start_, range_end(), downloaded(), undownloaded(),
             saved(), speed_);
  } else if (state == kRangeFailed) {
    // A number of 0 means this failure stays out of the log.
    int number = FailureNumber();
    if (number != 0) {
      LOG_ERROR("[ERROR] easy=[%p], failed! range(%" PRId64 "~%" PRId64 "), downloaded=[%" PRId64
                "], undownloaded=[%" PRId64 "], saved=[%" PRId64 "], speed=[%.0f B/s].%s",
                static_cast<void*>(this), range_start_, range_end(), downloaded(), undownloaded(),
                saved(), speed_, FailureRepeats::Suffix(number).c_str());
    }
  }
}

void RangeWorker::Run() {
  CURL* easy = easy_.get();
  // Canceled during the wait: no request goes out.
  CURLcode result = CURLE_ABORTED_BY_CALLBACK;
  if (WaitBeforeTransfer()) {
    start_ms_.store(GetTickCountMs(), std::memory_order_release);
    result = curl_easy_perform(easy);
  }
  curl_result_.store(result, std::memory_order_release);
  long code = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
  http_code_.store(static_cast<int>(code), std::memory_order_release);
  // An error while the state is still running was not caused by this worker's own callbacks, which
  // set a final state before they abort. A refused body is one such case.
  if (result != CURLE_OK && state() == kRangeRunning) {
    if (FailureNumber() != 0) {
      LOG_ERROR("[ERROR] easy=[%p], curl_easy_perform failed! err=[%d][%s].",
                static_cast<void*>(this), result, CurlErrorText(result).c_str());
    }
    SetFinalState(kRangeFailed);
  }
  // The transfer ended normally yet no callback closed the range. A 2xx response or no code at
  // all, with nothing missing, is a success. A short body fails, and so does a non-2xx answer with
  // an empty body.
  if (state() == kRangeRunning) {
    bool ok_code = code == 0 || (code >= 200 && code <= 299);
    if (ok_code && undownloaded() == 0) {
      SetFinalState(kRangeSuccess);
    } else if (ok_code) {
      if (FailureNumber() != 0)
        LOG_WARN("[WARN] easy=[%p], there is some abnormality.", static_cast<void*>(this));
      SetFinalState(kRangeFailed);
    } else {
      if (FailureNumber() != 0)
        LOG_WARN("[WARN] easy=[%p], http code=[%ld].", static_cast<void*>(this), code);
      SetFinalState(kRangeFailed);
    }
  }
  // A cancel seen only by the write callback leaves bytes in the buffer.
  FlushBuffer();
  buffer_.reset();
  // LogEnd reads details from the handle, so it has to run before the handle is given back or
  // freed.
  LogEnd();
  // A response read to its end leaves a connection the next range can use.
  if (pool_ && result == CURLE_OK && state() == kRangeSuccess)
    pool_->Give(ip_, std::move(easy_));
  FreeHandle();
  // finished_ is set only after the handle is gone, so the downloader can treat the worker as
  // done. on_finished_ then runs on this thread.
  finished_.store(true, std::memory_order_release);
  if (on_finished_)
    on_finished_();
}

int64_t RangeWorker::RequestToFirstByteMs() const {
  curl_off_t pre = 0, first = 0;
  CURL* easy = easy_.get();
  if (curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &pre) != CURLE_OK ||
      curl_easy_getinfo(easy, CURLINFO_STARTTRANSFER_TIME_T, &first) != CURLE_OK || first < pre)
    return -1;
  // libcurl reports these times in microseconds: a pretransfer of 40000 and a start of transfer at
  // 95000 give 55 ms.
  return static_cast<int64_t>((first - pre) / 1000);
}

bool RangeWorker::WaitBeforeTransfer() {
  if (start_delay_ms_ > 0) {
    std::unique_lock<std::mutex> hold(wait_lock_);
    // The predicate covers spurious wake-ups and ends the wait as soon as a cancel leaves the
    // running state.
    wait_wake_.wait_for(hold, std::chrono::milliseconds(start_delay_ms_),
                        [this] { return state() != kRangeRunning; });
  }
  return state() == kRangeRunning;
}

int RangeWorker::FailureNumber() {
  if (failure_number_ < 0) {
    // Failures are grouped by kind: a stall, or the combination of curl result, HTTP code, refusal
    // and write failure. Without repeats_, every failure gets 1 and is logged.
    std::string kind = "stall";
    if (!stalled_) {
      kind = "curl=" + std::to_string(curl_result()) + " http=" + std::to_string(http_code()) +
             " refusal=" + std::to_string(static_cast<int>(refusal())) +
             (write_failed() ? " write" : "");
    }
    // The number is cached, so every log line of this worker makes the same choice.
    failure_number_ = repeats_ ? repeats_->Count(kind) : 1;
  }
  return failure_number_;
}

void RangeWorker::LogEnd() {
  CURL* easy = easy_.get();
  // A failure that stays out of the log takes its other lines with it; a
  // try whose start stayed out shows only how it ended, if that was logged.
  int state_now = state();
  // A failure shows its lines only if the failure itself was logged. Other endings show them when
  // the start was logged or the range succeeded.
  bool logged =
      state_now == kRangeFailed ? failure_logged() : log_start_ || state_now == kRangeSuccess;
  if (logged) {
    LOG_INFO("[INFO] easy=[%p], status=[%d], ip=[%s], tEnd(%" PRId64 ")-tStart(%" PRId64
             ")=[%" PRId64 "], range(%" PRId64 "~%" PRId64 "), downloaded=[%" PRId64
             "], undownloaded=[%" PRId64 "], saved=[%" PRId64 "].",
             static_cast<void*>(this), state(), ip_.c_str(), t_end_, t_start_, t_end_ - t_start_,
             range_start_, range_end(), downloaded(), undownloaded(), saved());
  }
  long verify = 0;
  if (logged && curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &verify) == CURLE_OK &&
      verify != 0) {
    LOG_WARN("[WARN] easy=[%p], ssl verify result=[%ld].", static_cast<void*>(this), verify);
  }
  char* effective = nullptr;
  // The effective URL is kept whenever it differs from the URL, even when the log stays quiet.
  if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective &&
      url_ != effective) {
    effective_url_ = effective;
    if (logged)
      LOG_INFO("[INFO] easy=[%p], effective url=[%s].", static_cast<void*>(this), effective);
  }
}

void RangeWorker::FreeHandle() {
  // The handle is freed first, then the header and resolve lists that were set on it.
  easy_.reset();
  resolve_list_ = CurlList();
  header_list_ = CurlList();
}

}  // namespace ns_Drav
