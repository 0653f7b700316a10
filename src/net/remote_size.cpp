#include "net/remote_size.h"

#include "foundation/log.h"
#include "net/resolve_pin.h"
#include "net/url_parts.h"

namespace ns_Drav {

namespace {

struct SizeState {
  std::string headers;
  bool bodyBegan = false;
};

size_t CollectHeader(char* data, size_t size, size_t count, void* state) {
  static_cast<SizeState*>(state)->headers.append(data, size * count);
  return size * count;
}

// Ends a transfer at the first body byte: only the headers are wanted.
size_t StopAtBody(char*, size_t, size_t, void* state) {
  if (state)
    static_cast<SizeState*>(state)->bodyBegan = true;
  return 0;
}

// The lists and the state of a request end with it; the handle keeps no
// pointer to them.
void Detach(CURL* easy) {
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(easy, CURLOPT_RESOLVE, nullptr);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, nullptr);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, nullptr);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, nullptr);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 1L);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, nullptr);
}

}  // namespace

SizeReply RequestRemoteSize(CURL* easy, const SizeRequest& request) {
  SizeState state;
  CurlList headers(request.headers);
  CurlList pins(request.pins);
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  if (request.get) {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  }
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(easy, CURLOPT_RESOLVE, pins.get());
  SetRequestLimits(easy, 10L);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CollectHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &state);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &StopAtBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &state);
  SetAbortFlag(easy, request.abort);
  ApplyTransferSafety(easy, request.tls, request.schemes);

  SizeReply reply;
  CURLcode result = curl_easy_perform(easy);
  Detach(easy);
  reply.complete = result == CURLE_OK;
  reply.result = result == CURLE_WRITE_ERROR && state.bodyBegan ? CURLE_OK : result;
  reply.headers = std::move(state.headers);
  if (reply.result != CURLE_OK)
    return reply;
  curl_off_t length = -1;
  reply.info = curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &reply.httpCode);
  if (reply.info == CURLE_OK)
    reply.info = curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  reply.length = length;
  return reply;
}

int64_t ContentLengthOfFinalResponse(const std::string& headers) {
  // The final response starts at the last status line.
  size_t start = 0;
  for (size_t at = headers.find("HTTP/"); at != std::string::npos;
       at = headers.find("HTTP/", at + 5)) {
    if (at == 0 || (at >= 2 && headers.compare(at - 2, 2, "\r\n") == 0))
      start = at;
  }
  std::string block = headers.substr(start);
  if (block.compare(0, 5, "HTTP/") != 0)
    return 0;
  size_t blank = block.find(' ');
  int code = blank == std::string::npos ? 0 : atoi(block.c_str() + blank + 1);
  if (code < 200 || code > 299)
    return 0;
  constexpr std::string_view kName = "Content-Length:";
  size_t at = block.rfind(kName);
  if (at == std::string::npos)
    return 0;
  size_t end = block.find("\r\n", at);
  if (end == std::string::npos)
    return 0;
  int64_t value = 0;
  bool digits = false;
  for (size_t i = at + kName.size(); i < end; ++i) {
    char c = block[i];
    if (c == ' ')
      continue;
    if (c < '0' || c > '9' || value > (INT64_MAX - (c - '0')) / 10)
      return 0;
    value = value * 10 + (c - '0');
    digits = true;
  }
  return digits ? value : 0;
}

namespace {

// HEAD, then GET, each on a handle of its own; the size is the exact-case
// Content-Length of the final response.
int64_t SizeFromHeaders(SizeRequest request) {
  request.headers.insert(request.headers.begin(),
                         {"connection: close", "Cache-Control: no-cache", "Pragma: no-cache"});
  for (bool get : {false, true}) {
    if (request.abort && request.abort->load())
      return 0;
    EnsureCurlGlobalInit();
    CurlEasy easy(curl_easy_init());
    if (!easy) {
      LOG_ERROR("[ERROR] curl request, curl init failed!");
      continue;
    }
    // HTTP/2 would write every header name in lower case.
    curl_easy_setopt(easy.get(), CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy.get(), CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
    request.get = get;
    int64_t size = ContentLengthOfFinalResponse(RequestRemoteSize(easy.get(), request).headers);
    if (size > 0)
      return size;
  }
  return 0;
}

}  // namespace

int64_t GetRemoteFileSize(const TlsSettings& tls,
                          const std::string& url,
                          const std::string& hostName) {
  SizeRequest request;
  request.url = url;
  request.tls = tls;
  UrlParts parts;
  if (!hostName.empty() && ParseUrl(url, &parts) && IsIpv4Address(parts.host) &&
      parts.host != hostName) {
    // Name the host in the URL and pin it to the address: the request then
    // carries the name as Host header and as TLS server name, and the
    // certificate is checked against the name.
    size_t host_at = url.find(parts.host, url.find("://"));
    request.url = url.substr(0, host_at) + hostName + url.substr(host_at + parts.host.size());
    request.pins = ResolvePins(request.url, parts.host);
  } else if (!hostName.empty()) {
    request.headers.push_back("Host: " + hostName);
  }
  return SizeFromHeaders(std::move(request));
}

int64_t GetRemoteFileSizeAt(const TlsSettings& tls,
                            const std::string& url,
                            const std::string& address,
                            const std::atomic<bool>* abort) {
  SizeRequest request;
  request.url = url;
  request.tls = tls;
  request.pins = ResolvePins(url, address);
  request.abort = abort;
  if (!address.empty() && request.pins.empty())
    return 0;  // the URL does not parse
  return SizeFromHeaders(std::move(request));
}

}  // namespace ns_Drav
