// Feeds arbitrary bytes to the reader of the HTTP-DNS service's answer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/http_dns.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string body(reinterpret_cast<const char*>(data), size);
  size_t pieces = 0;
  for (const std::string& piece : ns_Drav::ParseHttpDnsAnswer(body)) {
    // Every piece is text of the answer, inside its brackets.
    if (piece.size() + 2 > body.size() || body.find(piece) == std::string::npos)
      __builtin_trap();
    ++pieces;
  }
  if (pieces > body.size() / 2)
    __builtin_trap();
  return 0;
}
