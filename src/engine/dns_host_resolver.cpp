/*
 * Fills the resolver's address table for a URL from the DnsCache. It resolves and probes the host
 * first when the cache does not know it, optionally after clearing the cache. Each cache call
 * shares the resolver's cancel flag.
 */
#include "engine/dns_host_resolver.h"

#include <vector>

#include "foundation/log.h"
#include "net/url_parts.h"

namespace ns_Drav {

bool DnsHostResolver::InitHost(const std::string& url, bool clearCache, HostInit* result) {
  *result = HostInit();
  // Until this run finds addresses, connections go by name.
  table_.Assign({});
  const std::atomic<bool>* abort = &canceled_;
  if (clearCache && cache_.HasHost(url, abort)) {
    cache_.ClearCache(abort);
    result->cacheCleared = true;
  }
  if (!cache_.HasHost(url, abort)) {
    if (!cache_.InitHostUrl(url, settings_, abort)) {
      LOG_ERROR("[ERROR] multi, get dns info failed!");
      return false;
    }
    // Size and host info are set only in a run that resolved the host; a cached host leaves them
    // as reset at the start.
    result->urlSize = cache_.GetUrlSize(url, abort);
    std::string host, addresses;
    if (cache_.GetHostInfo(url, &host, &addresses, abort))
      result->hostInfo = host + ":" + addresses;
    else
      LOG_ERROR("[ERROR] multi, get dns info failed! url=[%s].", url.c_str());
  }
  UrlParts parts;
  std::vector<std::string> addresses;
  // A URL that fails ParseUrl leaves the list empty, so the table stays empty and the call fails.
  if (ParseUrl(url, &parts))
    cache_.GetAddresses(parts.host, &addresses, abort);
  table_.Assign(addresses);
  if (table_.empty()) {
    LOG_ERROR("[ERROR] multi, get dns info failed!");
    return false;
  }
  return true;
}

}  // namespace ns_Drav
