/*
 * Checks that RemoveCrLf deletes CR LF pairs in one pass, keeping lone CR, lone LF and zero bytes.
 */
#include "net/curl_request.h"

#include <gtest/gtest.h>

namespace ns_Drav {
namespace {

TEST(RemoveCrLf, RemovesOnlyPairs) {
  EXPECT_EQ(RemoveCrLf("{\"a\":\"x\r\ny\"}\r\n"), "{\"a\":\"xy\"}");
  EXPECT_EQ(RemoveCrLf("lone\rcr and lone\nlf"), "lone\rcr and lone\nlf");
  EXPECT_EQ(RemoveCrLf("\r\r\n\n"), "\r\n");
  EXPECT_EQ(RemoveCrLf(std::string("zero\0byte\r\n", 11)), std::string("zero\0byte", 9));
}

}  // namespace
}  // namespace ns_Drav
