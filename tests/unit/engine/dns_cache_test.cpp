/*
 * Tests DnsCache and DnsHostResolver against FakeNet, an in-memory world whose hooks stand in for
 * the system lookup, the HTTP-DNS service, a size probe per address and the cache flush. As the
 * tests show, InitHostUrl resolves a URL's host and asks HTTP-DNS only when the system lookup is
 * empty. It probes addresses in order-key order, keeps the largest group that reports the same
 * size, and stores that size for the URL. DnsHostResolver runs over one engine context's cache and
 * settings, handing out kept addresses in turn and clearing the cache only for a host already
 * known.
 */
#include "engine/dns_cache.h"

#include <gtest/gtest.h>

#include <map>

#include "engine/dns_host_resolver.h"

namespace ns_Drav {
namespace {

// A resolver world in memory: what the system resolver and the HTTP-DNS
// service say, and the size each address reports.
struct FakeNet {
  // Addresses per host for the lookup hook; a host with no entry gives an empty list, which the
  // hook reports as failure.
  std::map<std::string, std::vector<Ipv4Bytes>> system;
  std::map<std::string, std::vector<std::string>> httpDns;
  // A probed address with no entry here gets 0, which the tests treat as no size.
  std::map<std::string, int64_t> sizes;  // by address; missing: no answer
  // Every address the probe hook was given, in call order, so tests can check both order and
  // count.
  std::vector<std::string> probed;
  // What the last probe and HTTP-DNS query were given to work with.
  std::string probeCa;
  std::string httpDnsPrimary;
  int httpDnsQueries = 0;
  int flushes = 0;
  // When set, every probe raises this flag, so a test can abort InitHostUrl right after its first
  // probe.
  std::atomic<bool>* abortAfterProbe = nullptr;

  DnsCacheHooks Hooks() {
    DnsCacheHooks hooks;
    // Copies the host's system addresses out and succeeds only when there is at least one.
    hooks.lookup = [this](const std::string& host, std::vector<Ipv4Bytes>* out) {
      *out = system[host];
      return !out->empty();
    };
    // Counts queries and records the primary service from the settings, showing whether the
    // fallback ran and whose settings reached it.
    hooks.httpDns = [this](const std::string& host, const ResolveSettings& settings,
                           const std::atomic<bool>*) {
      ++httpDnsQueries;
      httpDnsPrimary = settings.httpDns.primary;
      return httpDns[host];
    };
    hooks.probe = [this](const std::string&, const std::string& address,
                         const ResolveSettings& settings, const std::atomic<bool>*) -> int64_t {
      probed.push_back(address);
      probeCa = settings.tls.caBundle;
      if (abortAfterProbe)
        abortAfterProbe->store(true);
      auto it = sizes.find(address);
      return it == sizes.end() ? 0 : it->second;
    };
    hooks.flush = [this] { ++flushes; };
    return hooks;
  }
};

// Returns the cache's current list for a host, so whole orders can be compared in one expectation.
std::vector<std::string> Addresses(DnsCache& cache, const std::string& host) {
  std::vector<std::string> addresses;
  cache.GetAddresses(host, &addresses);
  return addresses;
}

const char kUrl[] = "https://cdn.qel.test:4443/files/a.bin";

// An engine's context that resolves through `cache`, with a CA and an
// HTTP-DNS service of its own.
EngineContext ContextWith(DnsCache& cache) {
  EngineContext context;
  context.dnsCache = &cache;
  context.tls.caBundle = "/test/ca.pem";
  context.httpDns = {"https://dns1.test/", "https://dns2.test/"};
  return context;
}

TEST(DnsCache, OrdersAddressesWithTheLastOctetWeighingMost) {
  EXPECT_LT(DnsCache::OrderKey({9, 9, 9, 1}), DnsCache::OrderKey({1, 1, 1, 2}));
  FakeNet net;
  net.system["cdn.qel.test"] = {{1, 1, 1, 2}, {9, 9, 9, 1}, {127, 0, 0, 3}};
  DnsCache cache(net.Hooks());
  ASSERT_TRUE(cache.InitHostUrl(kUrl, {}));
  EXPECT_EQ(Addresses(cache, "cdn.qel.test"),
            (std::vector<std::string>{"9.9.9.1", "1.1.1.2", "127.0.0.3"}));
  // No address has a size here, so all are kept, and the probe order equals the kept order.
  EXPECT_EQ(net.probed, Addresses(cache, "cdn.qel.test"));  // probed in set order
  EXPECT_EQ(net.httpDnsQueries, 0);                         // the system resolver knew the host
}

TEST(DnsCache, KeepsTheLargestGroupOfAgreeingAddresses) {
  FakeNet net;
  net.system["cdn.qel.test"] = {{127, 0, 0, 2}, {127, 0, 0, 3}, {127, 0, 0, 4}, {127, 0, 0, 5}};
  net.sizes = {{"127.0.0.2", 5000}, {"127.0.0.3", 4000}, {"127.0.0.4", 5000}, {"127.0.0.5", 5000}};
  DnsCache cache(net.Hooks());
  ASSERT_TRUE(cache.InitHostUrl(kUrl, {}));
  EXPECT_EQ(Addresses(cache, "cdn.qel.test"),
            (std::vector<std::string>{"127.0.0.2", "127.0.0.4", "127.0.0.5"}));
  EXPECT_EQ(cache.GetUrlSize(kUrl), 5000);
  std::string host, joined;
  ASSERT_TRUE(cache.GetHostInfo(kUrl, &host, &joined));
  EXPECT_EQ(host, "cdn.qel.test");
  // GetHostInfo gives the host and the kept addresses joined with commas.
  EXPECT_EQ(joined, "127.0.0.2,127.0.0.4,127.0.0.5");
}

TEST(DnsCache, ATieGoesToTheSmallerSizeAndSilentAddressesGo) {
  FakeNet net;
  net.system["cdn.qel.test"] = {
      {10, 0, 0, 1}, {10, 0, 0, 2}, {10, 0, 0, 3}, {10, 0, 0, 4}, {10, 0, 0, 5}};
  net.sizes = {{"10.0.0.1", 900}, {"10.0.0.2", 700}, {"10.0.0.3", 900}, {"10.0.0.4", 700}};
  DnsCache cache(net.Hooks());
  ASSERT_TRUE(cache.InitHostUrl(kUrl, {}));
  EXPECT_EQ(cache.GetUrlSize(kUrl), 700);
  EXPECT_EQ(Addresses(cache, "cdn.qel.test"), (std::vector<std::string>{"10.0.0.2", "10.0.0.4"}));
}

TEST(DnsCache, StopsProbingAtTenAgreeingAddresses) {
  FakeNet net;
  for (uint8_t i = 1; i <= 12; ++i) {
    net.system["cdn.qel.test"].push_back({10, 0, 0, i});
    net.sizes["10.0.0." + std::to_string(i)] = 123;
  }
  DnsCache cache(net.Hooks());
  ASSERT_TRUE(cache.InitHostUrl(kUrl, {}));
  EXPECT_EQ(net.probed.size(), 10u);
  std::vector<std::string> kept = Addresses(cache, "cdn.qel.test");
  EXPECT_EQ(kept.size(), 10u);
  EXPECT_EQ(kept.back(), "10.0.0.10");
}

TEST(DnsCache, KeepsEveryAddressWhenNoProbeGivesASize) {
  FakeNet net;
  net.system["cdn.qel.test"] = {{127, 0, 0, 2}, {127, 0, 0, 3}};
  DnsCache cache(net.Hooks());
  ASSERT_TRUE(cache.InitHostUrl(kUrl, {}));
  EXPECT_EQ(Addresses(cache, "cdn.qel.test").size(), 2u);
  // When every probe returns 0 no group forms: every address stays and the URL's size remains 0.
  EXPECT_EQ(cache.GetUrlSize(kUrl), 0);
}

TEST(DnsCache, FallsBackToHttpDnsAndDropsPiecesThatAreNoAddresses) {
  FakeNet net;
  net.httpDns["cdn.qel.test"] = {"127.0.0.3", "bogus", "127.0.0.2", "127.0.0.3"};
  net.sizes = {{"127.0.0.2", 10}, {"127.0.0.3", 10}};
  DnsCache cache(net.Hooks());
  ASSERT_TRUE(cache.InitHostUrl(kUrl, {}));
  EXPECT_EQ(net.httpDnsQueries, 1);
  EXPECT_EQ(Addresses(cache, "cdn.qel.test"), (std::vector<std::string>{"127.0.0.2", "127.0.0.3"}));
}

TEST(DnsCache, AnEmptyAnswerLeavesTheHostUnknown) {
  FakeNet net;
  DnsCache cache(net.Hooks());
  EXPECT_FALSE(cache.InitHostUrl(kUrl, {}));
  EXPECT_FALSE(cache.HasHost(kUrl));
  // With neither source answering, InitHostUrl fails after exactly one HTTP-DNS query.
  EXPECT_EQ(net.httpDnsQueries, 1);
  // URLs with no host fail before any query, so the count stays at one.
  for (const char* bad : {"", "no-scheme/a.bin", "https:///a.bin"})
    EXPECT_FALSE(cache.InitHostUrl(bad, {})) << bad;
  EXPECT_EQ(net.httpDnsQueries, 1);
}

TEST(DnsCache, ReusesAHostUntilCleared) {
  FakeNet net;
  net.system["cdn.qel.test"] = {{127, 0, 0, 2}};
  net.sizes["127.0.0.2"] = 77;
  DnsCache cache(net.Hooks());
  ASSERT_TRUE(cache.InitHostUrl(kUrl, {}));
  ASSERT_TRUE(cache.InitHostUrl("https://cdn.qel.test/files/other.bin", {}));
  EXPECT_EQ(net.probed.size(), 1u);  // the second URL's host was known
  // The second URL reused the known host without a probe, so no size was stored for it.
  EXPECT_EQ(cache.GetUrlSize("https://cdn.qel.test/files/other.bin"), 0);

  // ClearCache calls the flush hook once and forgets hosts but keeps URL sizes, so the next
  // InitHostUrl probes again.
  cache.ClearCache();
  EXPECT_EQ(net.flushes, 1);
  EXPECT_FALSE(cache.HasHost(kUrl));
  EXPECT_EQ(cache.GetUrlSize(kUrl), 77);  // sizes outlive a clearing
  ASSERT_TRUE(cache.InitHostUrl(kUrl, {}));
  EXPECT_EQ(net.probed.size(), 2u);
}

TEST(DnsCache, AnAbortedProbeLeavesNothingHalfChecked) {
  FakeNet net;
  net.system["cdn.qel.test"] = {{127, 0, 0, 2}, {127, 0, 0, 3}};
  net.sizes = {{"127.0.0.2", 5}, {"127.0.0.3", 6}};
  std::atomic<bool> abort{false};
  net.abortAfterProbe = &abort;
  DnsCache cache(net.Hooks());
  // The flag is raised by the first probe; InitHostUrl then fails without probing the second
  // address, and neither the host nor a size is stored.
  EXPECT_FALSE(cache.InitHostUrl(kUrl, {}, &abort));
  EXPECT_EQ(net.probed.size(), 1u);
  net.abortAfterProbe = nullptr;
  EXPECT_FALSE(cache.HasHost(kUrl));
  EXPECT_EQ(cache.GetUrlSize(kUrl), 0);
}

TEST(DnsHostResolver, FillsItsTableAndClearsOnlyAKnownHost) {
  FakeNet net;
  net.system["cdn.qel.test"] = {{127, 0, 0, 2}, {127, 0, 0, 3}};
  net.sizes = {{"127.0.0.2", 5}, {"127.0.0.3", 5}};
  DnsCache cache(net.Hooks());

  DnsHostResolver first(ContextWith(cache));
  HostInit info;
  // On an empty cache, passing true clears nothing. The probe sees the context's CA bundle, and
  // hostInfo reads "host:addresses".
  ASSERT_TRUE(first.InitHost(kUrl, true, &info));  // nothing cached: nothing cleared
  EXPECT_EQ(net.probeCa, "/test/ca.pem");
  EXPECT_FALSE(info.cacheCleared);
  EXPECT_EQ(net.flushes, 0);
  EXPECT_EQ(info.urlSize, 5);
  EXPECT_EQ(info.hostInfo, "cdn.qel.test:127.0.0.2,127.0.0.3");
  // PickHostIp walks the kept addresses in order and wraps back to the first.
  EXPECT_EQ(first.PickHostIp(), "127.0.0.2");
  EXPECT_EQ(first.PickHostIp(), "127.0.0.3");
  EXPECT_EQ(first.PickHostIp(), "127.0.0.2");

  DnsHostResolver second(ContextWith(cache));  // another task of the same host
  // Passing false for a cached host queries nothing, so hostInfo stays empty and no probe runs,
  // yet this resolver's table still lists both addresses.
  ASSERT_TRUE(second.InitHost(kUrl, false, &info));
  EXPECT_EQ(info.hostInfo, "");  // nothing was queried
  EXPECT_EQ(net.probed.size(), 2u);
  EXPECT_EQ(second.table().uses().size(), 2u);

  // Passing true for a known host flushes and resolves again: both addresses are probed anew (four
  // probes in all) and hostInfo is filled.
  ASSERT_TRUE(second.InitHost(kUrl, true, &info));  // the sixth attempt's re-init
  EXPECT_TRUE(info.cacheCleared);
  EXPECT_EQ(net.flushes, 1);
  EXPECT_EQ(net.probed.size(), 4u);
  EXPECT_EQ(info.hostInfo, "cdn.qel.test:127.0.0.2,127.0.0.3");
}

TEST(DnsHostResolver, AFailedResolutionLeavesConnectionsToTheName) {
  FakeNet net;
  DnsCache cache(net.Hooks());
  DnsHostResolver resolver(ContextWith(cache));
  HostInit info;
  // The failed lookup still went to HTTP-DNS with the context's primary service, and PickHostIp
  // then gives an empty string.
  EXPECT_FALSE(resolver.InitHost(kUrl, false, &info));
  EXPECT_EQ(net.httpDnsPrimary, "https://dns1.test/");
  EXPECT_EQ(resolver.PickHostIp(), "");
  resolver.Cancel();
  net.system["cdn.qel.test"] = {{127, 0, 0, 2}};
  // After Cancel, InitHost fails even though the system resolver now knows the host, and no probe
  // is made.
  EXPECT_FALSE(resolver.InitHost(kUrl, false, &info));  // canceled for good
  EXPECT_EQ(net.probed.size(), 0u);
}

}  // namespace
}  // namespace ns_Drav
