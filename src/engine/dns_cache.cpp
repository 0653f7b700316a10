/*
 * Keeps, behind one mutex, each download host's IPv4 addresses as OrderKey sets and each URL's
 * agreed size. InitHostUrl resolves a host once through the lookup hook, falling back to the
 * HTTP-DNS hook. It then probes each address for the URL's size and keeps only the largest
 * agreeing group; the other getters only read these maps. Each public call takes the lock through
 * Hold and returns its empty result when the lock was not got.
 */
#include "engine/dns_cache.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstring>
#include <thread>

#include "engine/http_dns.h"
#include "foundation/log.h"
#include "net/remote_size.h"
#include "net/url_parts.h"
#include "platform/resolver_cache.h"

namespace ns_Drav {

namespace {

// Probing ends once one size has this many addresses.
constexpr size_t kEnoughAgreeing = 10;
// How long Hold sleeps between tries of the lock, which also bounds how late it notices an abort.
constexpr auto kLockPoll = std::chrono::milliseconds(20);

bool Aborted(const std::atomic<bool>* abort) {
  return abort && abort->load();
}

}  // namespace

DnsCacheHooks SystemDnsCacheHooks() {
  DnsCacheHooks hooks;
  // The resolver's error code is dropped; only the result and the addresses are used.
  hooks.lookup = [](const std::string& host, std::vector<Ipv4Bytes>* addresses) {
    int error = 0;
    return LookupHostIpv4(host, addresses, &error);
  };
  hooks.httpDns = [](const std::string& host, const ResolveSettings& settings,
                     const std::atomic<bool>* abort) {
    return QueryHttpDns(host, settings.httpDns, settings.tls, abort);
  };
  hooks.probe = [](const std::string& url, const std::string& address,
                   const ResolveSettings& settings, const std::atomic<bool>* abort) {
    return GetRemoteFileSizeAt(settings.tls, url, address, abort);
  };
  hooks.flush = [] { FlushResolverCache(); };
  return hooks;
}

uint32_t DnsCache::OrderKey(const Ipv4Bytes& bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Undoes OrderKey: 0x04030201 prints as 1.2.3.4.
std::string AddressText(uint32_t key) {
  return std::to_string(key & 0xFF) + "." + std::to_string(key >> 8 & 0xFF) + "." +
         std::to_string(key >> 16 & 0xFF) + "." + std::to_string(key >> 24);
}

bool AddressKey(const std::string& text, uint32_t* key) {
  Ipv4Bytes bytes;
  if (!ParseIpv4(text, &bytes))
    return false;
  *key = DnsCache::OrderKey(bytes);
  return true;
}

DnsCache& DnsCache::Instance() {
  // Never deleted, so no static destructor runs for it at exit.
  static DnsCache* cache = new DnsCache();
  return *cache;
}

DnsCache::DnsCache(DnsCacheHooks hooks) : hooks_(std::move(hooks)) {}

std::unique_lock<std::mutex> DnsCache::Hold(const std::atomic<bool>* abort) {
  std::unique_lock<std::mutex> hold(lock_, std::defer_lock);
  if (!abort) {
    hold.lock();
    return hold;
  }
  // Another download may probe for a while; this one must stay cancelable.
  while (!abort->load() && !hold.try_lock())
    std::this_thread::sleep_for(kLockPoll);
  return hold;
}

bool DnsCache::HostOfUrl(const std::string& url, std::string* host) const {
  // The host stands between "://" and the next "/"; libcurl would also take
  // "https:///name" as naming a host.
  size_t scheme_end = url.find("://");
  // Both a URL ending right after "://" and one with a slash there are refused before ParseUrl
  // sees them.
  if (scheme_end == std::string::npos || scheme_end + 3 >= url.size() ||
      url[scheme_end + 3] == '/') {
    return false;
  }
  UrlParts parts;
  if (!ParseUrl(url, &parts))
    return false;
  *host = parts.host;
  return !host->empty();
}

bool DnsCache::HasHost(const std::string& url, const std::atomic<bool>* abort) {
  auto hold = Hold(abort);
  std::string host;
  // A lock not got and an unparsable URL both count as no host.
  if (!hold.owns_lock() || !HostOfUrl(url, &host))
    return false;
  auto it = host_addresses_.find(host);
  return it != host_addresses_.end() && !it->second.empty();
}

int64_t DnsCache::GetUrlSize(const std::string& url, const std::atomic<bool>* abort) {
  auto hold = Hold(abort);
  if (!hold.owns_lock())
    return 0;
  auto it = url_sizes_.find(url);
  return it == url_sizes_.end() ? 0 : it->second;
}

bool DnsCache::GetHostInfo(const std::string& url,
                           std::string* host,
                           std::string* addresses,
                           const std::atomic<bool>* abort) {
  host->clear();
  addresses->clear();
  auto hold = Hold(abort);
  if (!hold.owns_lock() || !HostOfUrl(url, host))
    return false;
  auto it = host_addresses_.find(*host);
  if (it == host_addresses_.end())
    return false;
  // Addresses come out in OrderKey order, comma-separated with none leading.
  for (uint32_t key : it->second)
    *addresses += (addresses->empty() ? "" : ",") + AddressText(key);
  return !addresses->empty();
}

bool DnsCache::GetAddresses(const std::string& host,
                            std::vector<std::string>* addresses,
                            const std::atomic<bool>* abort) {
  addresses->clear();
  auto hold = Hold(abort);
  if (!hold.owns_lock())
    return false;
  auto it = host_addresses_.find(host);
  if (it != host_addresses_.end()) {
    for (uint32_t key : it->second)
      addresses->push_back(AddressText(key));
  }
  return !addresses->empty();
}

void DnsCache::ClearCache(const std::atomic<bool>* abort) {
  auto hold = Hold(abort);
  if (!hold.owns_lock())
    return;
  host_addresses_.clear();
  // url_sizes_ is left alone; only addresses are forgotten, and the flush hook may be unset.
  if (hooks_.flush)
    hooks_.flush();
}

bool DnsCache::QueryHost(const std::string& host,
                         const ResolveSettings& settings,
                         const std::atomic<bool>* abort) {
  if (host.empty())
    return false;
  // operator[] makes an empty set for a new host; InitHostUrl erases it again when this query
  // fails.
  AddressSet& set = host_addresses_[host];
  std::vector<Ipv4Bytes> found;
  // A lookup with results replaces the set; one without leaves it as it was.
  if (hooks_.lookup && hooks_.lookup(host, &found) && !found.empty()) {
    set.clear();
    for (const Ipv4Bytes& bytes : found)
      set.insert(OrderKey(bytes));
  }
  // HTTP-DNS is asked only when the system lookup left the set empty.
  if (set.empty() && hooks_.httpDns && !Aborted(abort)) {
    std::vector<std::string> answer = hooks_.httpDns(host, settings, abort);
    LOG_INFO("[INFO] query httpdns, host=[%s], ip count=[%d].", host.c_str(),
             static_cast<int>(answer.size()));
    for (const std::string& piece : answer) {
      uint32_t key = 0;
      // A piece that is no address would only ever fail its connections.
      if (!AddressKey(piece, &key)) {
        LOG_WARN("[WARN] query httpdns, not an address=[%s].", piece.c_str());
        continue;
      }
      set.insert(key);
    }
  }
  LOG_INFO("[INFO] query host=[%s], ip count=[%d].", host.c_str(), static_cast<int>(set.size()));
  return !set.empty();
}

bool DnsCache::InitHostUrl(const std::string& url,
                           const ResolveSettings& settings,
                           const std::atomic<bool>* abort) {
  auto hold = Hold(abort);
  if (!hold.owns_lock())
    return false;
  if (url.empty()) {
    LOG_ERROR("[ERROR] init host url is empty.");
    return false;
  }
  std::string host;
  if (!HostOfUrl(url, &host)) {
    LOG_ERROR("[ERROR] parse url failed!");
    return false;
  }
  auto known = host_addresses_.find(host);
  // A host with addresses is neither resolved nor probed again, even for another URL of it, so
  // that URL gets no entry in url_sizes_ and GetUrlSize returns 0.
  if (known != host_addresses_.end() && !known->second.empty())
    return true;
  // Removing the empty entry keeps HasHost false, so a later call tries again.
  if (!QueryHost(host, settings, abort)) {
    host_addresses_.erase(host);
    LOG_ERROR("[ERROR] query host failed!");
    return false;
  }
  return ProbeAndFilter(url, host, settings, abort);
}

bool DnsCache::ProbeAndFilter(const std::string& url,
                              const std::string& host,
                              const ResolveSettings& settings,
                              const std::atomic<bool>* abort) {
  // Probes run with the lock held, so other callers wait or poll until all probes are done.
  AddressSet& set = host_addresses_[host];
  std::map<int64_t, std::vector<uint32_t>> groups;  // size -> addresses
  for (uint32_t key : set) {
    std::string address = AddressText(key);
    LOG_INFO("[INFO] host ip=[%s]", address.c_str());
    int64_t size = hooks_.probe ? hooks_.probe(url, address, settings, abort) : 0;
    if (Aborted(abort)) {
      // Half-probed addresses must not pass for checked ones.
      host_addresses_.erase(host);
      return false;
    }
    // An address reporting no size joins no group, so if any group wins it is removed below.
    if (size == 0)
      continue;
    std::vector<uint32_t>& group = groups[size];
    group.push_back(key);
    // Probing stops at the tenth agreeing address. Addresses not yet probed are in no group, so
    // they are removed with the rest.
    if (group.size() >= kEnoughAgreeing)
      break;
  }

  int64_t winner = 0;
  size_t most = 0;
  // Strict > keeps the first of equal groups, and the map runs by size, so a tie goes to the
  // smaller size: 3 addresses at 100 and 3 at 200 keep 100.
  for (const auto& [size, members] : groups) {
    if (members.size() > most) {
      winner = size;
      most = members.size();
      LOG_INFO("[INFO] ulfs_max=[%ld], count=[%d]", static_cast<long>(size),
               static_cast<int>(most));
    }
  }
  // When no address gave a size, nothing is removed and no size is stored, so every resolved
  // address remains.
  if (winner != 0) {
    url_sizes_[url] = winner;
    const std::vector<uint32_t>& kept = groups[winner];
    for (auto it = set.begin(); it != set.end();) {
      if (std::find(kept.begin(), kept.end(), *it) != kept.end()) {
        ++it;
        continue;
      }
      LOG_WARN("[WARN] remove host ip=[%s]", AddressText(*it).c_str());
      it = set.erase(it);
    }
  }
  LOG_INFO("[INFO] init host, vaild ip count=[%d]", static_cast<int>(set.size()));
  return !set.empty();
}

}  // namespace ns_Drav
