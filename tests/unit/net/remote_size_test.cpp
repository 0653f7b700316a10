/*
 * Tests ContentLengthOfFinalResponse and ResolvePins. The first reads the size from the last
 * response in a header block that may hold a redirect chain. The second lists host:port:address
 * entries for a URL's host.
 */
#include "net/remote_size.h"

#include <gtest/gtest.h>

#include "net/resolve_pin.h"

namespace ns_Drav {
namespace {

// Only the last response counts, and only with an exactly named Content-Length ended by CRLF.
// Spaces between digits are skipped, any other character gives 0, a 404 gives 0, and sizes past 32
// bits are kept.
TEST(ContentLengthOfFinalResponse, ReadsTheLastResponseOnly) {
  struct Case {
    const char* headers;
    int64_t size;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 1234\r\n\r\n", 1234},
      {"HTTP/1.1 200 OK\r\nContent-Length: 1 234\r\n\r\n", 1234},
      {"HTTP/1.1 200 OK\r\ncontent-length: 1234\r\n\r\n", 0},  // the name is matched exactly
      {"HTTP/1.1 200 OK\r\nContent-Length: 1234", 0},          // no line end
      {"HTTP/1.1 200 OK\r\nContent-Length: 12x4\r\n\r\n", 0},
      {"HTTP/1.1 302 Found\r\nContent-Length: 5\r\nLocation: /b\r\n\r\n"
       "HTTP/1.1 200 OK\r\nContent-Length: 6000000000\r\n\r\n",
       6000000000},
      {"HTTP/1.1 302 Found\r\nContent-Length: 5\r\n\r\n"
       "HTTP/1.1 200 OK\r\n\r\n",
       0},  // the redirect's length is not the file's
      {"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\n", 0},
      {"", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ContentLengthOfFinalResponse(c.headers), c.size) << c.headers;
}

// Ports 80 and 443 are always pinned, plus the URL's own port when it is neither. An empty address
// or an unparsable URL gives no pins.
TEST(ResolvePins, PinTheUrlsPortAndTheWebPortsOfItsHost) {
  struct Case {
    const char* url;
    const char* address;
    std::vector<std::string> pins;
  } cases[] = {
      {"https://cdn.example:4443/a.bin",
       "127.0.0.2",
       {"cdn.example:80:127.0.0.2", "cdn.example:443:127.0.0.2", "cdn.example:4443:127.0.0.2"}},
      {"https://cdn.example/a.bin",
       "10.0.0.1",
       {"cdn.example:80:10.0.0.1", "cdn.example:443:10.0.0.1"}},
      {"http://cdn.example/a.bin",
       "10.0.0.1",
       {"cdn.example:80:10.0.0.1", "cdn.example:443:10.0.0.1"}},
      {"https://cdn.example/a.bin", "", {}},  // by name
      {"no url at all", "10.0.0.1", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ResolvePins(c.url, c.address), c.pins) << c.url;
}

}  // namespace
}  // namespace ns_Drav
