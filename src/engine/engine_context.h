// What one download engine runs with, made by whoever builds the engine and
// handed down to every task: its waits, how its connections check TLS
// peers, where the HTTP-DNS service is, how events reach a window, the host
// cache it resolves through and the calls its file store changes files with.
#ifndef QEL_ENGINE_ENGINE_CONTEXT_H_
#define QEL_ENGINE_ENGINE_CONTEXT_H_

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/dns_cache.h"
#include "engine/download_event.h"
#include "engine/engine_timing.h"
#include "engine/file_calls.h"
#include "engine/http_dns.h"
#include "net/curl_setup.h"
#include "platform/process.h"

namespace ns_Drav {

// Hands an event to a window's message queue (the window then owns it).
using WindowEventPoster =
    std::function<bool(uint64_t window, uint32_t message, std::unique_ptr<DownloadEvent> event)>;

struct EngineContext {
  EngineTiming timing;
  TlsSettings tls;
  HttpDnsEndpoints httpDns = DefaultHttpDnsEndpoints();
  // The user interface's; without one, the window mode drops events.
  WindowEventPoster poster;
  // Never null: the process's cache, or one a test gives the engine.
  DnsCache* dnsCache = &DnsCache::Instance();
  // Never null: the platform's file calls, or a table a test fails calls of.
  IFileCalls* files = &PlatformFileCalls();
  // Running as root: only folders and files that no other user can change
  // are used.
  bool ownFilesOnly = IsElevated();

  ResolveSettings resolve() const { return {tls, httpDns}; }
};

}  // namespace ns_Drav

#endif  // QEL_ENGINE_ENGINE_CONTEXT_H_
