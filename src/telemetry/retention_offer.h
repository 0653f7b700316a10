// The client of the maker's retention offer: which offer, if any, the
// window may show when the user closes early, and the application for it
// with an e-mail address. The query runs before the window asks for the
// offer; the application runs on a worker while the window reads the
// result, so the answer is kept under a lock and the result is atomic.
#ifndef QEL_TELEMETRY_RETENTION_OFFER_H_
#define QEL_TELEMETRY_RETENTION_OFFER_H_

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "service/service_access.h"
#include "service/service_settings.h"

struct RetentionOfferOptions {
  ServiceSettings service;  // the primary base alone is asked
  ServiceClientInfo client;
};

class RetentionOfferClient {
 public:
  enum Kind : int32_t {
    kNone = 0,
    kMessage = 1,
    kBenefits = 2,
  };

  explicit RetentionOfferClient(RetentionOfferOptions options);

  // Asks which offer applies to `query_version`; true when an offer answer
  // was read (its kind may still be kNone).
  bool QueryRetentionOffer(int product_id,
                           const std::string& product_version,
                           const std::string& client_sign,
                           const std::string& query_version);
  // Applies for the offer with `email`; the service's "code" (0 success),
  // -1 without an answer. It is also kept as the apply result.
  int ApplyRetentionOffer(const std::string& email);

  int32_t offer_kind() const { return kind_.load(); }
  int64_t offer_id() const { return id_.load(); }
  std::string GetOfferTitle() const;
  std::string GetOfferContent() const;
  int32_t apply_result() const { return apply_result_.load(); }
  void set_apply_result(int32_t code) { apply_result_.store(code); }

 private:
  // Bearer header of a fresh token, then extra headers, then the common ones.
  std::vector<std::string> Headers(const char* content_type);

  const ServiceSettings service_;
  mutable std::mutex lock_;  // client_, query_version_, title_, content_
  ServiceClientInfo client_;
  std::string query_version_;
  std::string title_;
  std::string content_;
  std::atomic<int32_t> kind_{kNone};
  std::atomic<int64_t> id_{0};
  std::atomic<int32_t> apply_result_{0};
};

#endif  // QEL_TELEMETRY_RETENTION_OFFER_H_
