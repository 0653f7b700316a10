/*
 * Splits URLs with libcurl's URL API and builds small checks on it: an HTTPS test, the file name
 * from the path's last segment, and joining a base with a path. Each helper parses anew through
 * ParseUrl, so nothing is kept between calls. The IPv4 test is handed to ParseIpv4.
 */
#include "net/url_parts.h"

#include <curl/curl.h>

#include <memory>

#include "platform/host_lookup.h"

namespace ns_Drav {

namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// Copies one part out of the handle and frees libcurl's copy. On failure `out` is left as it was.
bool GetPart(CURLU* url, CURLUPart what, unsigned flags, std::string* out) {
  char* text = nullptr;
  if (curl_url_get(url, what, &text, flags) != CURLUE_OK)
    return false;
  out->assign(text);
  curl_free(text);
  return true;
}

}  // namespace

bool ParseUrl(const std::string& url, UrlParts* parts) {
  std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
    return false;
  std::string port;
  if (!GetPart(handle.get(), CURLUPART_SCHEME, 0, &parts->scheme) ||
      !GetPart(handle.get(), CURLUPART_HOST, 0, &parts->host) ||
      !GetPart(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT, &port) ||
      !GetPart(handle.get(), CURLUPART_PATH, 0, &parts->path)) {
    return false;
  }
  // A bracketed IPv6 host such as "[::1]" becomes "::1". The size test leaves "[]" alone.
  if (parts->host.size() > 2 && parts->host.front() == '[' && parts->host.back() == ']')
    parts->host = parts->host.substr(1, parts->host.size() - 2);
  parts->port = atoi(port.c_str());
  return !parts->host.empty();
}

bool IsHttpsUrl(const std::string& url) {
  UrlParts parts;
  return ParseUrl(url, &parts) && parts.scheme == "https";
}

FileNameResult FileNameFromUrl(const std::string& url, std::string* name) {
  name->clear();
  UrlParts parts;
  if (!ParseUrl(url, &parts))
    return FileNameResult::kBadUrl;
  // "/a/b.zip" gives "b.zip". "/a/" gives an empty segment and so kBadName.
  size_t slash = parts.path.rfind('/');
  std::string segment = slash == std::string::npos ? parts.path : parts.path.substr(slash + 1);
  if (segment.empty() || segment == "." || segment == "..")
    return FileNameResult::kBadName;
  for (unsigned char c : segment) {
    if (c < 0x20 || c == 0x7f || c == '\\' || c == '/')
      return FileNameResult::kBadName;
  }
  *name = segment;
  return FileNameResult::kOk;
}

bool IsIpv4Address(const std::string& text) {
  Ipv4Bytes bytes;
  return ParseIpv4(text, &bytes);
}

std::string JoinUrl(const std::string& base, const std::string& path) {
  size_t end = base.find_last_not_of('/');
  return base.substr(0, end == std::string::npos ? 0 : end + 1) + path;
}

}  // namespace ns_Drav
