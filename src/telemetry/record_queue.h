// The analytics client's consumer: a bounded queue of record texts (compact
// JSON objects) that survives restarts through a staging file and is posted
// to the collectors in gzip batches.
#ifndef QEL_TELEMETRY_RECORD_QUEUE_H_
#define QEL_TELEMETRY_RECORD_QUEUE_H_

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "net/curl_setup.h"

// Where the client's diagnostic messages go; null means stderr.
using AnalyticsDiagnostic = std::function<void(const std::string&)>;

struct RecordQueueOptions {
  // Records of the last run, one per line; read and replaced without
  // following a link.
  std::string staging_path;
  // Collectors, tried in order until one answers 200.
  std::vector<std::string> servers;
  ns_Drav::TlsSettings tls;
  int timeout_seconds = 3;
  size_t capacity = 100;
  size_t batch_size = 30;
  bool verbose = false;
  std::string cookie;  // sent as a Cookie header when set
  AnalyticsDiagnostic diagnostic;
};

constexpr const char* kAnalyticsUserAgent = "SensorsAnalytics CPP SDK 0.8";

class RecordQueue {
 public:
  explicit RecordQueue(RecordQueueOptions options);

  // Appends `record`; beyond the capacity the oldest goes.
  void Add(std::string record);
  // Merges the staging file on the first call, then sends at most one batch
  // from the front. True when there was nothing to send or a collector
  // took it; on failure the newest of the batch that fit go back in front.
  bool Flush();
  // Merges the staging file when that is still pending and replaces it with
  // every queued record.
  void Shutdown();

  std::vector<std::string> Records() const;
  size_t Size() const;

 private:
  void ReloadStaging();  // under lock_
  bool Send(const std::string& body, std::string* last_body) const;
  void PutBack(const std::vector<std::string>& batch);
  void Diagnose(const std::string& message) const;

  RecordQueueOptions options_;
  mutable std::mutex lock_;  // records_, reload_pending_
  std::mutex flush_lock_;    // one batch in flight
  std::deque<std::string> records_;
  bool reload_pending_ = true;
};

// The records of a staging file's text, oldest first: every line that is a
// JSON object, at most `keep` of the newest.
std::vector<std::string> ParseStagingText(const std::string& text, size_t keep);

#endif  // QEL_TELEMETRY_RECORD_QUEUE_H_
