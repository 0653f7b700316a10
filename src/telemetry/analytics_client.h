// Turns events with typed properties into collection records and hands them
// to its record queue. One object per program; nothing process-wide.
#ifndef QEL_TELEMETRY_ANALYTICS_CLIENT_H_
#define QEL_TELEMETRY_ANALYTICS_CLIENT_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "telemetry/property_set.h"
#include "telemetry/record_queue.h"

struct AnalyticsClientOptions {
  RecordQueueOptions queue;  // staging file, collectors, TLS, diagnostic
  std::string distinct_id;
  // Milliseconds since 1970 for records without "$time"; null: the wall
  // clock.
  std::function<int64_t()> now_ms;
};

class AnalyticsClient {
 public:
  // Null, with the reason on the diagnostic stream, when the distinct id is
  // not acceptable.
  static std::unique_ptr<AnalyticsClient> Create(AnalyticsClientOptions options);

  // Merges `set` into the properties every record carries.
  void RegisterSuperProperties(const PropertySet& set);
  // Validates and queues one record; false, with the reason on the
  // diagnostic stream, when the event is refused.
  bool Track(const std::string& event, const PropertySet& properties);
  bool Flush() { return queue_.Flush(); }
  void Shutdown() { queue_.Shutdown(); }

  RecordQueue& queue() { return queue_; }

 private:
  explicit AnalyticsClient(AnalyticsClientOptions options);
  void Diagnose(const std::string& message) const;
  // The properties to send: refused text values left out.
  bool CheckProperties(const PropertySet& properties, PropertySet* kept) const;

  AnalyticsClientOptions options_;
  RecordQueue queue_;
  mutable std::mutex super_lock_;
  PropertySet super_;
};

// Validation of the client, as messages; empty when acceptable.
std::string CheckDistinctId(std::string_view id);
// `what` is "Event Name" or "Property Key".
std::string CheckName(std::string_view what, std::string_view name);
// The message for a text value of `key` that is not stored, else empty.
std::string CheckTextValue(std::string_view key, std::string_view value);
// Tab, line feed, carriage return, printable ASCII, and well-formed
// multi-byte sequences up to U+10FFFF without surrogates.
bool IsValidUtf8(std::string_view text);

#endif  // QEL_TELEMETRY_ANALYTICS_CLIENT_H_
