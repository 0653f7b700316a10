/*
 * Tests the HTTP DNS helpers. HttpDnsKey signs a query as 64 hex digits. HttpDnsQueryText builds
 * the resolve request around that key. ParseHttpDnsAnswer reads the short bracketed answer
 * leniently. The last test checks the endpoints an EngineContext takes by default.
 */
#include "engine/http_dns.h"

#include <gtest/gtest.h>

#include "engine/engine_context.h"

namespace ns_Drav {
namespace {

TEST(HttpDns, SignsTheQueryOverAccountSecretTimeHostAndKeyId) {
  HttpDnsAccount account{"u1", "k2", "s3"};
  EXPECT_EQ(HttpDnsKey(account, "42", "a.b"),
            "5e7c63a541af135e1f741db6246129db26b9b2d160a9c00ed01c72cba35c09c1");
  // The fixed parameters type=1 and short=1 come first, then uid, ak, name and ts from the
  // arguments, and the key computed for that same time and name ends the query.
  EXPECT_EQ(HttpDnsQueryText(account, "a.b", 42),
            "/resolve?type=1&short=1&uid=u1&ak=k2&name=a.b&ts=42&key="
            "5e7c63a541af135e1f741db6246129db26b9b2d160a9c00ed01c72cba35c09c1");
  // Values are percent-encoded; the key signs the name as it is.
  std::string odd = HttpDnsQueryText(account, "a b&c=d", 42);
  // A space, an ampersand and an equals sign in the name become %20, %26 and %3D, so the name
  // cannot split the query or add parameters to it.
  EXPECT_NE(odd.find("&name=a%20b%26c%3Dd&"), std::string::npos) << odd;
  // The key is computed over the raw name, not over its percent-encoded form.
  EXPECT_NE(odd.find("&key=" + HttpDnsKey(account, "42", "a b&c=d")), std::string::npos);
}

TEST(HttpDns, TheBuiltInAccountIsWhole) {
  // Pins the built-in account, so a change to any of its fields shows up as a different signature
  // for this fixed time and host.
  HttpDnsAccount account = GetHttpDnsAccount();
  EXPECT_EQ(account.accountId, "183062");
  EXPECT_EQ(HttpDnsKey(account, "1700000000", "cdn.qel.test"),
            "ba1b3f810f5eb5666dd582dd8c585eb74e9042c81cc7ca74bd117a4b7aa715e8");
}

// Pieces are the quoted strings between the brackets, and spaces around commas are allowed. Empty
// or cut-off input gives no pieces. The contents are never checked as addresses.
TEST(HttpDns, ParsesTheShortAnswerLeniently) {
  struct Case {
    const char* body;
    std::vector<std::string> pieces;
  } cases[] = {
      {"[\"1.2.3.4\",\"5.6.7.8\"]", {"1.2.3.4", "5.6.7.8"}},
      {"[ \"1.2.3.4\" , \"5.6.7.8\" ]", {"1.2.3.4", "5.6.7.8"}},
      {"[\"1.2.3.4\"]", {"1.2.3.4"}},
      {"[]", {}},
      {"", {}},
      {"[", {}},
      {"[x,\"9.9.9.9\"]", {"9.9.9.9"}},  // one-character pieces are skipped
      {"[\"a\",\"not an address\"]", {"a", "not an address"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParseHttpDnsAnswer(c.body), c.pieces) << c.body;
}

TEST(HttpDns, AnEngineAsksTheApplicationsEndpointsUnlessToldOtherwise) {
  HttpDnsEndpoints defaults = DefaultHttpDnsEndpoints();
  EXPECT_EQ(defaults.primary, "http://127.0.0.1:18081/");
  EXPECT_EQ(defaults.secondary, "http://127.0.0.1:18081/");
  EngineContext context;
  // Both a default-built context and the settings its resolve() returns carry the default
  // endpoints.
  EXPECT_EQ(context.httpDns.primary, defaults.primary);
  EXPECT_EQ(context.resolve().httpDns.secondary, defaults.secondary);
}

}  // namespace
}  // namespace ns_Drav
