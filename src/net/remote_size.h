// Learning a remote file's size from response headers alone: a HEAD, or a
// GET that ends as soon as its body begins.
#ifndef QEL_NET_REMOTE_SIZE_H_
#define QEL_NET_REMOTE_SIZE_H_

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "net/curl_setup.h"

namespace ns_Drav {

struct SizeRequest {
  std::string url;
  bool get = false;                  // false: HEAD
  std::vector<std::string> headers;  // request header lines
  std::vector<std::string> pins;     // from ResolvePins; empty: by name
  TlsSettings tls;
  Schemes schemes = Schemes::kHttpAndHttps;
  const std::atomic<bool>* abort = nullptr;  // set: the request ends early
};

struct SizeReply {
  // libcurl's result; a GET stopped where its body began counts as CURLE_OK.
  CURLcode result = CURLE_OK;
  // The transfer ran to its own end, so its connection can carry another.
  bool complete = false;
  // The first failed read of the response code or length, after a result of
  // CURLE_OK.
  CURLcode info = CURLE_OK;
  long httpCode = 0;
  int64_t length = -1;  // libcurl's Content-Length of the final response; -1: none
  std::string headers;  // the header blocks of every response, redirects included
};

// One size request on `easy`, which may carry options of the caller's own
// (HTTP version, address family). Redirects are followed; 5 s to connect,
// 10 s in all. Afterwards the handle holds no pointer into this call.
SizeReply RequestRemoteSize(CURL* easy, const SizeRequest& request);

// The size a server gives for `url` in the Content-Length header of its final
// response (HEAD first, then GET), 0 when none was found. When `url` names an
// address and `hostName` is given, the request names the host (URL, Host
// header and TLS name) while the connection goes to the address.
int64_t GetRemoteFileSize(const TlsSettings& tls,
                          const std::string& url,
                          const std::string& hostName);

// The same for `url` as it stands, with its host pinned to `address`
// (empty: resolved by name). The certificate is checked against the URL's
// host name. A set `*abort` ends it early with 0.
int64_t GetRemoteFileSizeAt(const TlsSettings& tls,
                            const std::string& url,
                            const std::string& address,
                            const std::atomic<bool>* abort = nullptr);

// The length from a block of captured response headers: the Content-Length
// (exact case) of the last response, when that response is a 2xx. 0 when
// there is none. Blanks inside the number are ignored.
int64_t ContentLengthOfFinalResponse(const std::string& headers);

}  // namespace ns_Drav

#endif  // QEL_NET_REMOTE_SIZE_H_
