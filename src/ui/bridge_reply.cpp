#include "ui/bridge_reply.h"

#include <cstdio>

#include "foundation/log.h"
#include "install/page_urls.h"

namespace {

constexpr std::string_view kOpenBrowser = R"("action":"HV_APP_OPEN_BROWSER")";
constexpr std::string_view kFromPage = R"("mode":"h5_to_app")";
constexpr std::string_view kUrlKey = R"("url":")";

// A page's text for the log: control characters as \xNN, so that it
// stays on its line.
std::string Printable(std::string_view text) {
  std::string out;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      snprintf(escaped, sizeof(escaped), "\\x%02X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string BridgeRequestUrl(std::string_view request, int64_t now) {
  std::string url;
  size_t key = request.find(kUrlKey);
  if (key != std::string_view::npos) {
    size_t start = key + kUrlKey.size();
    size_t end = request.find('"', start);
    if (end != std::string_view::npos)
      url = std::string(request.substr(start, end - start));
  }
  return WithQuery(url, "_t=" + std::to_string(now));
}

std::string BridgeReply(std::string_view request, int64_t now, const UrlOpener& open) {
  if (request.find(kOpenBrowser) == std::string_view::npos ||
      request.find(kFromPage) == std::string_view::npos)
    return kBridgeReplyUnsupported;
  std::string url = BridgeRequestUrl(request, now);
  // A page may only send the user to a web address: anything else could be
  // a local file, a program or an option to the opener.
  if (!IsValidUrl(url)) {
    LOG_WARN("[WARN] HVClientFunction, refused url=[%s]", Printable(url).c_str());
    return kBridgeReplyOpenFailed;
  }
  return open && open(url) ? kBridgeReplyOk : kBridgeReplyOpenFailed;
}
