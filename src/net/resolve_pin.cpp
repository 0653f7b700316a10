/*
 * Builds libcurl "host:port:address" resolve entries for a URL's host, one for each distinct
 * positive port.
 */
#include "net/resolve_pin.h"

#include <set>

#include "net/url_parts.h"

namespace ns_Drav {

std::vector<std::string> ResolvePins(const std::string& url, const std::string& address) {
  std::vector<std::string> pins;
  UrlParts parts;
  if (address.empty() || !ParseUrl(url, &parts))
    return pins;
  for (int port : std::set<int>{parts.port, 80, 443}) {
    if (port > 0)
      pins.push_back(parts.host + ":" + std::to_string(port) + ":" + address);
  }
  return pins;
}

}  // namespace ns_Drav
