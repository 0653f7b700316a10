/*
 * Wraps libcurl's text helpers: URL escaping after the global init, and error texts for result
 * codes.
 */
#include "net/curl_text.h"

#include <curl/curl.h>

#include <climits>
#include <memory>

#include "net/curl_setup.h"

std::string EscapeUrlValue(const std::string& value) {
  // Empty input gives an empty string. So does a length above INT_MAX, which curl_easy_escape's
  // int length cannot hold.
  if (value.empty() || value.size() > INT_MAX)
    return std::string();
  ns_Drav::EnsureCurlGlobalInit();
  // libcurl ignores the handle here (7.82 and later).
  std::unique_ptr<char, void (*)(void*)> escaped(
      curl_easy_escape(nullptr, value.data(), static_cast<int>(value.size())), curl_free);
  // curl_free releases libcurl's buffer once it has been copied into the result.
  return escaped ? std::string(escaped.get()) : std::string();
}

std::string CurlErrorText(int code) {
  if (code == 0)
    return std::string();
  if (code < 0 || code > 92)
    return "Unknown error";
  return curl_easy_strerror(static_cast<CURLcode>(code));
}
