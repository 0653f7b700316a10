/*
 * Keeps analytics records in memory, oldest first, and moves them between the staging file, the
 * collectors and back. Add appends under `lock_`. Flush takes one batch from the front, encodes
 * and posts it outside `lock_`, and puts it back on failure. Shutdown writes the queue to the
 * staging file, which a later queue merges in ahead of newer records. `flush_lock_` keeps one
 * batch in flight and is always taken before `lock_`.
 */
#include "telemetry/record_queue.h"

#include <cstdio>
#include <utility>

#include "foundation/file_util.h"
#include "foundation/json_object.h"
#include "net/curl_request.h"
#include "telemetry/analytics_batch.h"

namespace {

// The staging file never holds more than the queue; anything far beyond
// that is not ours.
constexpr size_t kStagingReadLimit = 16u << 20;
// One MiB per line; longer lines are dropped without being parsed.
constexpr size_t kRecordLimit = 1u << 20;

bool IsRecordLine(const std::string& line) {
  // The cheap checks on length and braces run before the JSON parse.
  if (line.size() < 2 || line.size() > kRecordLimit || line.front() != '{' || line.back() != '}')
    return false;
  // A broken line would make the collector refuse the whole batch it sits in.
  CJsonObject json;
  return json.ParseText(line) && json.IsObject();
}

}  // namespace

std::vector<std::string> ParseStagingText(const std::string& text, size_t keep) {
  std::deque<std::string> found;
  size_t at = 0;
  // When `keep` is 0, nothing is read and the result is empty.
  while (at < text.size() && keep > 0) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos)
      end = text.size();
    std::string line = text.substr(at, end - at);
    // A trailing carriage return is stripped, so CRLF files parse too.
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (IsRecordLine(line)) {
      found.push_back(std::move(line));
      // Only the newest `keep` survive. For example, with `keep` 2 and valid lines A, B, C, the
      // result is B, C.
      if (found.size() > keep)
        found.pop_front();
    }
    at = end + 1;
  }
  return std::vector<std::string>(found.begin(), found.end());
}

RecordQueue::RecordQueue(RecordQueueOptions options) : options_(std::move(options)) {}

void RecordQueue::Diagnose(const std::string& message) const {
  if (options_.diagnostic)
    options_.diagnostic(message);
  else
    fprintf(stderr, "%s\n", message.c_str());
}

void RecordQueue::Add(std::string record) {
  std::lock_guard<std::mutex> hold(lock_);
  if (options_.verbose)
    Diagnose("add record: " + record);
  records_.push_back(std::move(record));
  // Over capacity the oldest records go. With capacity 100, the 101st Add drops the front record.
  while (records_.size() > options_.capacity) {
    if (options_.verbose)
      Diagnose("record is full, delete record");
    records_.pop_front();
  }
}

void RecordQueue::ReloadStaging() {
  // A full queue leaves the reload pending, so a later call retries it.
  if (!reload_pending_ || records_.size() >= options_.capacity)
    return;
  // The flag is cleared before the read, so a failed read is not tried again.
  reload_pending_ = false;
  std::string text;
  if (ReadPlainFile(options_.staging_path, &text, kStagingReadLimit) != 0)
    return;
  // Only as many staged records as there is room for are taken. They go in front because they are
  // older than anything queued now.
  std::vector<std::string> staged = ParseStagingText(text, options_.capacity - records_.size());
  records_.insert(records_.begin(), staged.begin(), staged.end());
  // The file is emptied so the same records are not merged twice.
  ReplaceFile(options_.staging_path, "", 0600);
}

bool RecordQueue::Send(const std::string& body, std::string* last_body) const {
  std::vector<std::string> headers;
  if (!options_.cookie.empty())
    headers.push_back("Cookie: " + options_.cookie);
  for (const std::string& server : options_.servers) {
    // Servers are tried in order. Only a transfer without error and an HTTP 200 counts, and
    // `last_body` keeps the latest failed reply.
    ns_Drav::HttpReply reply = ns_Drav::CurlPostForStatus(
        options_.tls, server, headers, kAnalyticsUserAgent, body, options_.timeout_seconds);
    if (reply.curlCode == 0 && reply.httpStatus == 200)
      return true;
    *last_body = reply.body;
  }
  return false;
}

void RecordQueue::PutBack(const std::vector<std::string>& batch) {
  std::lock_guard<std::mutex> hold(lock_);
  // Records added while the batch was in flight may have used up the room.
  size_t room = options_.capacity > records_.size() ? options_.capacity - records_.size() : 0;
  size_t keep = std::min(room, batch.size());
  // The tail of the batch, its newest records, goes in front, keeping the order oldest first. With
  // capacity 100, 95 queued and a batch of 30, only the batch's last 5 return.
  records_.insert(records_.begin(), batch.end() - static_cast<std::ptrdiff_t>(keep), batch.end());
}

bool RecordQueue::Flush() {
  // Serialises whole flushes, while `lock_` is held only to take the batch, so Add is not blocked
  // during the network post.
  std::lock_guard<std::mutex> flushing(flush_lock_);
  std::vector<std::string> batch;
  {
    std::lock_guard<std::mutex> hold(lock_);
    ReloadStaging();
    while (!records_.empty() && batch.size() < options_.batch_size) {
      batch.push_back(std::move(records_.front()));
      records_.pop_front();
    }
  }
  if (batch.empty())
    return true;
  if (options_.verbose) {
    for (const std::string& record : batch)
      Diagnose("flush record : " + record);
  }
  std::string body, error, last_body;
  bool sent = false;
  // An encoding failure also ends in PutBack, with an empty `last_body` in the message.
  if (!EncodeBatch(batch, &body, &error))
    Diagnose(error);
  else
    sent = Send(body, &last_body);
  if (sent)
    return true;
  Diagnose("SensorsAnalytics SDK send failed: " + last_body);
  PutBack(batch);
  return false;
}

void RecordQueue::Shutdown() {
  // Taking `flush_lock_` first, as Flush does, waits for an in-flight batch and keeps one lock
  // order.
  std::lock_guard<std::mutex> flushing(flush_lock_);
  std::lock_guard<std::mutex> hold(lock_);
  // Merging first keeps records still in the file that is about to be replaced.
  ReloadStaging();
  std::string text;
  for (const std::string& record : records_)
    text += record + "\n";
  ReplaceFile(options_.staging_path, text, 0600);
}

std::vector<std::string> RecordQueue::Records() const {
  std::lock_guard<std::mutex> hold(lock_);
  // A copy taken under the lock, so callers see a consistent snapshot.
  return std::vector<std::string>(records_.begin(), records_.end());
}

size_t RecordQueue::Size() const {
  std::lock_guard<std::mutex> hold(lock_);
  return records_.size();
}
