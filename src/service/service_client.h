// The installer's client of the maker's service, owned by whoever talks to
// the service and handed to its callers: the settings, and the strategy
// answers kept for the client's life.
#ifndef QEL_SERVICE_SERVICE_CLIENT_H_
#define QEL_SERVICE_SERVICE_CLIENT_H_

#include <utility>

#include "service/service_settings.h"
#include "service/strategy_queries.h"

class ServiceClient {
 public:
  explicit ServiceClient(ServiceSettings settings)
      : settings_(std::move(settings)), strategy_(settings_) {}
  ServiceClient(const ServiceClient&) = delete;
  ServiceClient& operator=(const ServiceClient&) = delete;

  const ServiceSettings& settings() const { return settings_; }
  StrategyQueries& strategy() { return strategy_; }

 private:
  ServiceSettings settings_;
  StrategyQueries strategy_;  // reads settings_
};

#endif  // QEL_SERVICE_SERVICE_CLIENT_H_
