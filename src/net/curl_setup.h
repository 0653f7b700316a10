// What every libcurl handle of the project has in common: the global set-up,
// certificate verification, the schemes and redirects it may follow, and
// small owners for libcurl objects.
#ifndef QEL_NET_CURL_SETUP_H_
#define QEL_NET_CURL_SETUP_H_

#include <curl/curl.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace ns_Drav {

// libcurl's process-wide initialisation (all features), made once.
void EnsureCurlGlobalInit();

// How a request checks its TLS peers; every request is given one.
struct TlsSettings {
  // The CA bundle that peers are verified against; empty means libcurl's
  // own. Tests name the test world's CA.
  std::string caBundle;
};

enum class Schemes {
  kHttpAndHttps,
  kHttpsOnly,  // a package without a digest: only a verified server vouches for it
};

// What every handle gets before it performs: peer and host-name
// verification against `tls`, `schemes` alone for the request and for every
// redirect, and at most 20 redirects. A refused scheme or a redirect loop
// then fails the transfer with libcurl's code. Nothing switches any of it
// off.
void ApplyTransferSafety(CURL* easy,
                         const TlsSettings& tls,
                         Schemes schemes = Schemes::kHttpAndHttps);

// Redirects followed, 5 s to connect, `timeoutSeconds` in all, no signals:
// what the blocking requests share.
void SetRequestLimits(CURL* easy, long timeoutSeconds);

// A set `*abort` ends the transfer (libcurl's code 42); null leaves the
// handle alone.
void SetAbortFlag(CURL* easy, const std::atomic<bool>* abort);

struct CurlEasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

// A libcurl string list built from lines, freed with its owner.
class CurlList {
 public:
  CurlList() = default;
  explicit CurlList(const std::vector<std::string>& lines);
  ~CurlList();
  CurlList(const CurlList&) = delete;
  CurlList& operator=(const CurlList&) = delete;
  CurlList(CurlList&& other) noexcept : list_(other.list_) { other.list_ = nullptr; }
  CurlList& operator=(CurlList&& other) noexcept;

  // False when libcurl could not take the line.
  bool Append(const std::string& line);
  curl_slist* get() const { return list_; }

 private:
  curl_slist* list_ = nullptr;
};

}  // namespace ns_Drav

#endif  // QEL_NET_CURL_SETUP_H_
