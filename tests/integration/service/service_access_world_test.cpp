/*
 * Tests the token requests and PostWithFallback against the world's service, which answers each
 * path as scripted by Answer and journals every request it receives. RequestAccessToken asks only
 * the primary base. RequestStrategyToken and PostWithFallback turn to the secondary once the
 * primary's answer is refused. Requests to kDeadBase never reach the world, so they are missing
 * from the journal.
 */
#include "service/service_access.h"
#include "service/service_endpoints.h"
#include "service_world_test.h"

namespace {

// The exact body both token calls must post, compared with what the server received.
constexpr const char* kTokenBody =
    R"({"grant_type":"client_credentials","app_secret":"Zx8mWq3Nv7RtLp2Kb6Hc9Yd4Gf5Js1Ua0E"})";
const std::string kPrimaryToken = "/primary/v3/user/client/token";
const std::string kSecondaryToken = "/secondary/v3/user/client/token";

class ServiceAccessWorld : public ServiceWorldTest {};

TEST_F(ServiceAccessWorld, AccessTokenWithTheCommonHeaders) {
  ServiceClientInfo info;
  info.clientSn = "{0A1B2C3D-0000-4000-8000-00000000000EG}";
  info.productId = 5793;
  std::string token = RequestAccessToken(settings_, info);
  EXPECT_EQ(token.rfind(TokenPrefix(), 0), 0u) << token;
  // productVersion starts empty and is filled in by the call.
  EXPECT_EQ(info.productVersion, "4.0.5.0");

  std::vector<ServiceRequest> journal = service_.Journal();
  ASSERT_EQ(journal.size(), 1u);
  const ServiceRequest& r = journal[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, kPrimaryToken);
  EXPECT_EQ(r.version, "HTTP/1.0");
  EXPECT_EQ(r.body, kTokenBody);
  std::vector<std::string> expected = {
      "Content-Type: application/json",
      "X-Client-Sn: {0A1B2C3D-0000-4000-8000-00000000000EG}",
      "X-Client-Type: 1",
      "X-App-Key: c32b694858a2afedfdbf856f.demo",
      "X-Prod-Id: 5793",
      "X-Lang: en-us",
      "X-Prod-Ver: 4.0.5.0",
  };
  // Order matters. OwnHeaders has already dropped the headers libcurl adds.
  EXPECT_EQ(OwnHeaders(r), expected);
  EXPECT_TRUE(Logged("[INFO] x-lang=[en-us]"));
}

TEST_F(ServiceAccessWorld, AccessTokenAsksThePrimaryAlone) {
  service_.Answer(kPrimaryToken, R"("json": {"code": 401, "msg": "invalid client"})");
  ServiceClientInfo info;
  // A 401 yields an empty token.
  EXPECT_EQ(RequestAccessToken(settings_, info), "");
  SetBases(kDeadBase, service_.Url("/secondary"));
  EXPECT_EQ(RequestAccessToken(settings_, info), "");
  // Even with the primary dead, the secondary is never tried, so one request is journaled.
  EXPECT_EQ(Paths(), std::vector<std::string>{kPrimaryToken});
}

TEST_F(ServiceAccessWorld, AnswersThatGiveNoToken) {
  // Answers without a string token: null or empty data, a number, a missing code, an HTML 503 and
  // a dropped connection. Each must give "" from both calls.
  const char* answers[] = {
      R"("json": {"code": 0, "data": null})",
      R"("json": {"code": 0, "data": {}})",
      R"("json": {"code": 0, "data": {"access_token": 17}})",
      R"("json": {"data": {"access_token": "t"}})",
      R"("body": "<html>maintenance</html>", "status": 503)",
      R"("drop": true)",
  };
  for (const char* answer : answers) {
    service_.Clear();
    ASSERT_TRUE(service_.Answer(kPrimaryToken, answer));
    ASSERT_TRUE(service_.Answer(kSecondaryToken, answer));
    ServiceClientInfo info;
    EXPECT_EQ(RequestAccessToken(settings_, info), "") << answer;
    EXPECT_EQ(RequestStrategyToken(settings_, "5793", "s", "1.1.1"), "") << answer;
  }
}

TEST_F(ServiceAccessWorld, StrategyTokenRepeatsOnceAtTheSecondary) {
  service_.Answer(kPrimaryToken, R"("json": {"code": 401, "msg": "expired", "data": null})");
  std::string token = RequestStrategyToken(settings_, "5793", "{SIGN}", "1.1.1");
  EXPECT_EQ(token.rfind(TokenPrefix(), 0), 0u) << token;

  std::vector<ServiceRequest> journal = service_.Journal();
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0].path, kPrimaryToken);
  EXPECT_EQ(journal[1].path, kSecondaryToken);
  // The same headers are sent to both bases, in an order that differs from the access-token call.
  std::vector<std::string> expected = {
      "X-Client-Type: 1",
      "Content-Type: application/json",
      "X-App-Key: c32b694858a2afedfdbf856f.demo",
      "X-Client-Sn: {SIGN}",
      "X-Prod-Id: 5793",
      "X-Prod-Ver: 1.1.1",
  };
  for (const ServiceRequest& r : journal) {
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.version, "HTTP/1.0");
    EXPECT_EQ(r.body, kTokenBody);
    EXPECT_EQ(OwnHeaders(r), expected);
  }
  // A plain refusal switches without the "switch host domain" log line.
  EXPECT_FALSE(Logged("switch host domain"));
}

TEST_F(ServiceAccessWorld, StrategyTokenSwitchesWhenThePrimaryIsGone) {
  // "times": 1 drops only the first request, so the later calls reach the secondary as usual.
  service_.Answer(kPrimaryToken, R"("drop": true, "times": 1)");
  EXPECT_EQ(RequestStrategyToken(settings_, "5793", "s", "1.1.1").rfind(TokenPrefix(), 0), 0u);
  SetBases(kDeadBase, service_.Url("/secondary"));
  EXPECT_EQ(RequestStrategyToken(settings_, "5793", "s", "1.1.1").rfind(TokenPrefix(), 0), 0u);
  // The dead base is not journaled, which leaves primary, secondary, secondary.
  EXPECT_EQ(Paths(), (std::vector<std::string>{kPrimaryToken, kSecondaryToken, kSecondaryToken}));
}

TEST_F(ServiceAccessWorld, StrategyTokenFailsWhenBothBasesRefuse) {
  service_.Answer(kPrimaryToken, R"("json": {"code": 401})");
  service_.Answer(kSecondaryToken, R"("json": {"code": 500, "msg": "down"})");
  EXPECT_EQ(RequestStrategyToken(settings_, "5793", "s", "1.1.1"), "");
  EXPECT_EQ(Paths(), (std::vector<std::string>{kPrimaryToken, kSecondaryToken}));
  // The error quotes the secondary's answer as compact JSON.
  EXPECT_TRUE(Logged(R"([ERROR] get token failed! result=[{"code":500,"msg":"down"}].)"));
}

TEST_F(ServiceAccessWorld, PostWithFallbackDecidesByTheAnswersCode) {
  const std::string primary = std::string("/primary") + kLogsReportPath;
  const std::string secondary = std::string("/secondary") + kLogsReportPath;
  // The first primary answer pairs status 503 with code 0, and later ones carry code 7.
  service_.Answer(primary, R"("json": {"code": 0, "data": "p"}, "status": 503, "times": 1)");
  service_.Answer(primary, R"("json": {"code": 7})");
  service_.Answer(secondary, R"("json": {"code": 401, "data": "s"})");
  std::vector<std::string> headers = {"Content-Type: application/json", "X-Extra: 1"};

  // An error status with "code" 0 is a success: the transfer is not asked.
  EXPECT_EQ(PostWithFallback(settings_, kLogsReportPath, headers, "{}", SwitchLog::kWarn),
            R"({"code":0,"data":"p"})");
  EXPECT_FALSE(Logged("switch host domain"));
  // The secondary's answer is returned whatever it says.
  EXPECT_EQ(PostWithFallback(settings_, kLogsReportPath, headers, "{\"a\":1}", SwitchLog::kSilent),
            R"({"code":401,"data":"s"})");
  EXPECT_FALSE(Logged("switch host domain"));
  EXPECT_EQ(PostWithFallback(settings_, kLogsReportPath, headers, "{\"a\":2}", SwitchLog::kWarn),
            R"({"code":401,"data":"s"})");
  EXPECT_TRUE(Logged("[WARN] switch host domain."));

  // Five requests in all: the first call is answered by the primary, and each later call asks the
  // primary then the secondary.
  std::vector<ServiceRequest> journal = service_.Journal();
  ASSERT_EQ(journal.size(), 5u);
  EXPECT_EQ(journal[1].path, primary);
  EXPECT_EQ(journal[2].path, secondary);
  EXPECT_EQ(journal[2].body, "{\"a\":1}");
  // Body and headers reach the secondary exactly as the caller gave them.
  EXPECT_EQ(OwnHeaders(journal[2]), headers);
}

}  // namespace
