// Blocking HTTP(S) exchanges for everything that is not a ranged package
// transfer. Each call uses its own libcurl handle on the caller's thread;
// nothing is kept between calls, so any thread may call at any time.
#ifndef QEL_NET_CURL_REQUEST_H_
#define QEL_NET_CURL_REQUEST_H_

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "net/curl_setup.h"

namespace ns_Drav {

enum RequestKind : int {
  kRequestGet = 0,
  kRequestHead = 1,  // no body is fetched
  kRequestPost = 2,  // `body` is sent
};

// One request into memory. Returns the body with every CR LF pair removed;
// with `captureHeaders` the header blocks of all responses (redirects
// included, each line still ending in CR LF) stand in front of it. `*status`
// gets libcurl's result code (0 = success); it is left alone when no handle
// could be made. Whatever body arrived is returned also on failure. A set
// `*abort` ends the transfer early (libcurl's code 42).
std::string CurlRequest(const TlsSettings& tls,
                        int kind,
                        const std::string& url,
                        const std::vector<std::string>& headers,
                        bool forceHttp10,
                        bool captureHeaders,
                        const std::string& body,
                        int* status,
                        int timeoutSeconds,
                        const std::atomic<bool>* abort = nullptr);

// A multipart/form-data POST over HTTP/1.0 with one part named "file" whose
// content libcurl reads from `filePath`. Returns the body with CR LF removed.
std::string CurlFormDataRequest(const TlsSettings& tls,
                                const std::string& url,
                                const std::vector<std::string>& headers,
                                const std::string& filePath,
                                int* status);

// The same POST with the part's content taken from `bytes` and sent under
// `fileName`, so that a caller uploads exactly what it read and checked.
std::string CurlFormDataBytes(const TlsSettings& tls,
                              const std::string& url,
                              const std::vector<std::string>& headers,
                              const std::string& fileName,
                              const std::string& bytes,
                              int* status,
                              int timeoutSeconds = 10);

// What a POST that reads the HTTP status received.
struct HttpReply {
  int curlCode = -1;    // libcurl's result; -1 when no handle could be made
  long httpStatus = 0;  // 0 without a response
  std::string body;
};

// One POST of `body` with `userAgent`, `timeoutSeconds` in all; the caller
// judges the answer by its HTTP status.
HttpReply CurlPostForStatus(const TlsSettings& tls,
                            const std::string& url,
                            const std::vector<std::string>& headers,
                            const std::string& userAgent,
                            const std::string& body,
                            int timeoutSeconds);

// `text` without its CR LF pairs (lone CR or LF stay).
std::string RemoveCrLf(const std::string& text);

}  // namespace ns_Drav

#endif  // QEL_NET_CURL_REQUEST_H_
