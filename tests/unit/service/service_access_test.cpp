/*
 * Checks the headers every service request carries, the bearer header, how the result code is read
 * from an answer body, and the default service settings.
 */
#include "service/service_access.h"

#include <gtest/gtest.h>

#include "service/service_settings.h"

namespace {

// BuildCommonHeaders appends after the headers already in the vector, in a fixed order. An empty
// product version is filled with the default, both in the header and in info itself.
TEST(ServiceAccess, CommonHeadersInOrderAndTheDefaultVersionIsKept) {
  ServiceClientInfo info;
  info.clientSn = "{SIGN}";
  info.productId = 5793;
  std::vector<std::string> headers = {"Content-Type: application/json"};
  BuildCommonHeaders(info, &headers);
  std::vector<std::string> expected = {
      "Content-Type: application/json",
      "X-Client-Sn: {SIGN}",
      "X-Client-Type: 1",
      "X-App-Key: c32b694858a2afedfdbf856f.demo",
      "X-Prod-Id: 5793",
      "X-Lang: en-us",
      "X-Prod-Ver: 4.0.5.0",
  };
  EXPECT_EQ(headers, expected);
  // The default is written back into info, so the caller sees the version that was sent.
  EXPECT_EQ(info.productVersion, "4.0.5.0");

  info.productVersion = "7.1.0.2";
  info.lang = "de-de";
  // A negative product id is sent as it is, without a check.
  info.productId = -1;
  headers.clear();
  BuildCommonHeaders(info, &headers);
  // The vector was cleared, so index 3 is the product id header.
  EXPECT_EQ(headers[3], "X-Prod-Id: -1");
  EXPECT_EQ(headers[4], "X-Lang: de-de");
  EXPECT_EQ(headers[5], "X-Prod-Ver: 7.1.0.2");
}

TEST(ServiceAccess, BearerHeader) {
  EXPECT_EQ(BearerHeader("abc"), "Authorization: Bearer abc");
  EXPECT_EQ(BearerHeader(""), "Authorization: Bearer ");
}

// The result code is read from a "code" or "Code" member that holds a JSON number. A quoted
// number, a missing member, a non-object body or an empty text gives -1.
TEST(ServiceAccess, ResultCodeOfAnAnswer) {
  struct Case {
    const char* body;
    int code;
  } cases[] = {
      {R"({"code":0})", 0},
      {R"({"code": 401, "msg": "x"})", 401},
      {R"({"Code":5})", 5},
      {R"({"msg":"no code"})", -1},
      {R"({"code":"0"})", -1},
      {"<html>502</html>", -1},
      {"", -1},
      {"[0]", -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ServiceResultCode(c.body), c.code) << c.body;
}

TEST(ServiceSettings, Defaults) {
  ServiceSettings settings;
  EXPECT_EQ(settings.request_timeout_s, 10);
  EXPECT_EQ(settings.strategy_timeout_s, 5);
  EXPECT_EQ(settings.probe_connect_timeout_s, 5);
  EXPECT_EQ(settings.tls.caBundle, "");  // libcurl's own
}

}  // namespace
