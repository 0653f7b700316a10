/*
 * Turns text into four-byte IPv4 arrays, either by parsing a dotted quad with inet_pton or by
 * asking getaddrinfo for AF_INET results only. The bytes are copied straight from s_addr and so
 * keep network order.
 */
#include "platform/host_lookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

bool ParseIpv4(const std::string& text, Ipv4Bytes* bytes) {
  in_addr address{};
  // inet_pton with AF_INET accepts only four decimal parts, so short forms such as "10.1" fail.
  if (inet_pton(AF_INET, text.c_str(), &address) != 1)
    return false;
  // On failure `bytes` is left untouched.
  memcpy(bytes->data(), &address.s_addr, bytes->size());
  return true;
}

bool LookupHostIpv4(const std::string& name, std::vector<Ipv4Bytes>* addresses, int* error) {
  addresses->clear();
  *error = 0;
  if (name.empty()) {
    *error = EAI_NONAME;
    return false;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Asking for one socket type keeps getaddrinfo from returning each address once for stream,
  // datagram and raw sockets.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int result = getaddrinfo(name.c_str(), nullptr, &hints, &found);
  if (result != 0) {
    *error = result;
    return false;
  }
  for (addrinfo* at = found; at; at = at->ai_next) {
    if (at->ai_family != AF_INET || !at->ai_addr)
      continue;
    Ipv4Bytes bytes;
    const auto* in = reinterpret_cast<const sockaddr_in*>(at->ai_addr);
    memcpy(bytes.data(), &in->sin_addr.s_addr, bytes.size());
    // The duplicate check is a linear search and keeps each address at the place where it first
    // appeared.
    if (std::find(addresses->begin(), addresses->end(), bytes) == addresses->end())
      addresses->push_back(bytes);
  }
  freeaddrinfo(found);
  if (addresses->empty())
    *error = EAI_NODATA;
  return !addresses->empty();
}
