/*
 * Decides which addresses the web view loads itself. It checks the scheme, takes the host out of
 * http and https addresses and compares hosts for links; WebViewKeeps combines these checks. It
 * also checks script function names and narrows a native child down to a web view.
 */
#include "toolkit/web_view.h"

#include <strings.h>

#include <cctype>

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

}  // namespace

bool WebViewMayLoad(std::string_view url) {
  return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://") ||
         url == "about:blank";
}

std::string WebHostOf(std::string_view url) {
  size_t scheme = 0;
  if (StartsWithNoCase(url, "http://"))
    scheme = 7;
  else if (StartsWithNoCase(url, "https://"))
    scheme = 8;
  else
    return {};
  std::string_view authority = url.substr(scheme);
  authority = authority.substr(0, authority.find_first_of("/?#\\"));
  // "user:password@" comes before the host, which may hold no "@".
  if (size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  // A bracketed IPv6 literal keeps its brackets and is cut after ']', so its colons are not read
  // as a port. With no ']', find gives npos, npos + 1 wraps to 0 and the host is empty.
  if (!authority.empty() && authority.front() == '[')
    return Lower(authority.substr(0, authority.find(']') + 1));
  // The port is dropped and the case lowered, so "Example.com:8080" becomes "example.com".
  return Lower(authority.substr(0, authority.find(':')));
}

bool LinkStaysOnSite(std::string_view from, std::string_view to) {
  std::string host = WebHostOf(from);
  // Two pages without a host, such as two about:blank pages, never count as the same site because
  // the empty host is refused first.
  return !host.empty() && host == WebHostOf(to);
}

bool WebViewKeeps(std::string_view current, std::string_view url, bool link_click) {
  // A navigation that no click started only needs an allowed scheme; a link click must also keep
  // the current host.
  return WebViewMayLoad(url) && (!link_click || LinkStaysOnSite(current, url));
}

bool IsScriptIdentifier(std::string_view name) {
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name.front())))
    return false;
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '$')
      return false;
  }
  return true;
}

std::unique_ptr<WebView> AsWebView(std::unique_ptr<NativeChild> child) {
  auto* view = dynamic_cast<WebView*>(child.get());
  if (!view)
    return nullptr;
  // Ownership moves only after the cast succeeds; on failure `child` still owns the object and
  // deletes it on return.
  child.release();
  return std::unique_ptr<WebView>(view);
}
