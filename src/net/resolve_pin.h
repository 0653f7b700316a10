// Pinning a URL's host to one address: the request keeps the host's name
// (in its Host header, as the TLS server name and for the certificate check)
// while the connection goes to the address.
#ifndef QEL_NET_RESOLVE_PIN_H_
#define QEL_NET_RESOLVE_PIN_H_

#include <string>
#include <vector>

namespace ns_Drav {

// libcurl resolve entries ("host:port:address") for the URL's port, and for
// 80 and 443 so that a redirect on the same host stays on the address.
// Empty when `address` is empty or the URL does not parse.
std::vector<std::string> ResolvePins(const std::string& url, const std::string& address);

}  // namespace ns_Drav

#endif  // QEL_NET_RESOLVE_PIN_H_
