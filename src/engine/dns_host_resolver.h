// The downloader's host resolution through its engine's DnsCache: the
// host's agreeing addresses fill a table of use counts, and each connection
// takes the least-used address.
#ifndef QEL_ENGINE_DNS_HOST_RESOLVER_H_
#define QEL_ENGINE_DNS_HOST_RESOLVER_H_

#include <atomic>
#include <string>

#include "engine/dns_cache.h"
#include "engine/engine_context.h"
#include "engine/host_resolver.h"

namespace ns_Drav {

class DnsHostResolver : public IHostResolver {
 public:
  // Resolves through the context's cache with its TLS and HTTP-DNS settings.
  explicit DnsHostResolver(const EngineContext& context)
      : cache_(*context.dnsCache), settings_(context.resolve()) {}

  // With `clearCache`, a cache that knows the host is emptied (and the
  // system resolver's too) before the host is resolved again.
  bool InitHost(const std::string& url, bool clearCache, HostInit* result) override;
  std::string PickHostIp() override { return table_.Pick(); }
  void Cancel() override { canceled_.store(true); }

  const HostTable& table() const { return table_; }

 private:
  DnsCache& cache_;
  ResolveSettings settings_;
  HostTable table_;
  std::atomic<bool> canceled_{false};
};

}  // namespace ns_Drav

#endif  // QEL_ENGINE_DNS_HOST_RESOLVER_H_
