/*
 * Exercises RetentionOfferClient against the test world: the GET query to the recovery path, how
 * each answer sets the offer kind, id, title and content, and the POST that applies an offer.
 * Options() gives every client only the fixture's service settings. Applying needs a successful
 * query first, because the offer id read from the answer becomes part of the apply path. Each
 * outcome is checked in the log, and the bearer token must never appear there.
 */
#include "reports_world_test.h"
#include "telemetry/retention_offer.h"

namespace {

// This is the full path at the primary base, which the service answers are keyed on. Requests
// finds it by the unprefixed ending.
const std::string kRecovery = "/primary/v1/product/downloader/recovery";

class RetentionOfferWorld : public ReportsWorldTest {
 protected:
  RetentionOfferOptions Options() const {
    RetentionOfferOptions options;
    options.service = settings_;
    return options;
  }
};

TEST_F(RetentionOfferWorld, QueryAsksThePrimaryWithTheVersionEncoded) {
  RetentionOfferClient client(Options());
  // No answer is configured here, so the query is expected to return false and leave the kind at
  // kNone. The request still goes out, and the logged response is code 0 with null data.
  EXPECT_FALSE(client.QueryRetentionOffer(5793, "", "{SIGN}", "1.2.3 beta&x=1"));
  EXPECT_EQ(client.offer_kind(), RetentionOfferClient::kNone);

  std::vector<ServiceRequest> queries = Requests("/v1/product/downloader/recovery");
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_EQ(queries[0].method, "GET");
  EXPECT_EQ(queries[0].path, kRecovery);
  // The version is percent-encoded, with space as %20, & as %26 and = as %3D, so "1.2.3 beta&x=1"
  // stays one parameter value.
  EXPECT_EQ(queries[0].query, "version=1.2.3%20beta%26x%3D1");
  // rfind(..., 0) == 0 checks that the header only begins with "Bearer " and the token prefix,
  // without knowing the whole token.
  EXPECT_EQ(queries[0].Header("Authorization").rfind("Bearer " + TokenPrefix(), 0), 0u);
  std::vector<std::string> x_headers = {
      "X-Client-Sn: {SIGN}", "X-Client-Type: 1", "X-App-Key: c32b694858a2afedfdbf856f.demo",
      "X-Prod-Id: 5793",     "X-Lang: en-us",    "X-Prod-Ver: 4.0.5.0",
  };
  // The X- headers are compared in order. With an empty product version argument, X-Prod-Ver is
  // expected to be 4.0.5.0.
  EXPECT_EQ(queries[0].HeaderLines("X-"), x_headers);
  EXPECT_TRUE(Logged("[INFO] query redeem request = " + service_.Url(kRecovery) +
                     "?version=1.2.3%20beta%26x%3D1"));
  EXPECT_TRUE(Logged(R"([INFO] query redeem response = {"code":0,"msg":"success","data":null})"));
  EXPECT_FALSE(Logged("[ERROR] query retention strategy failed!"));
}

TEST_F(RetentionOfferWorld, AnswersAndTheOfferTheyGive) {
  // Each case pairs an answer with whether the query reads an offer and the kind, id, title and
  // content expected. The id 4294967307 needs more than 32 bits, so offer_id must keep all 64. A
  // null data or a nonzero code leaves every field at its empty default.
  struct Case {
    const char* answer;
    bool read;
    int32_t kind;
    int64_t id;
    std::string title, content;
  } cases[] = {
      {R"({"code": 0, "data": {"id": 8, "type": 1}})", true, 1, 8, "", ""},
      {R"({"code": 0, "data": {"id": 9, "type": 1, "tips": null}})", true, 1, 9, "", ""},
      {R"({"code": 0, "data": {"id": 4294967307, "type": 2, "tips":)"
       R"( {"title": "Wait", "content": "Members get more"}}})",
       true, 2, 4294967307, "Wait", "Members get more"},
      {R"({"code": 0, "data": null})", false, 0, 0, "", ""},
      {R"({"code": 5, "msg": "closed"})", false, 0, 0, "", ""},
  };
  for (const Case& c : cases) {
    service_.Clear();
    // The rule body given to the service is "auth": true followed by the JSON it is to return.
    ASSERT_TRUE(service_.Answer(kRecovery, std::string(R"("auth": true, "json": )") + c.answer));
    RetentionOfferClient client(Options());
    EXPECT_EQ(client.QueryRetentionOffer(5793, "3.0.0.1", "{SIGN}", "2.0.1"), c.read) << c.answer;
    EXPECT_EQ(client.offer_kind(), c.kind) << c.answer;
    EXPECT_EQ(client.offer_id(), c.id) << c.answer;
    EXPECT_EQ(client.GetOfferTitle(), c.title) << c.answer;
    EXPECT_EQ(client.GetOfferContent(), c.content) << c.answer;
  }
  // The code 5 answer logs its code in brackets.
  EXPECT_TRUE(Logged("[ERROR] query retention strategy failed! err=[5]."));
}

TEST_F(RetentionOfferWorld, ApplicationGoesToTheOffersPathAndReturnsItsCode) {
  ASSERT_TRUE(service_.Answer(
      kRecovery, R"("auth": true, "json": {"code": 0, "data": {"id": 123, "type": 2}})"));
  RetentionOfferClient client(Options());
  ASSERT_TRUE(client.QueryRetentionOffer(5793, "3.0.0.1", "{SIGN}", "2.0.1"));

  // The call returns the answer's code, 0 for this default success answer, and keeps it in
  // apply_result.
  EXPECT_EQ(client.ApplyRetentionOffer("user@example.org"), 0);
  EXPECT_EQ(client.apply_result(), 0);
  std::vector<ServiceRequest> applications = Requests("/recovery/123/apply");
  ASSERT_EQ(applications.size(), 1u);
  EXPECT_EQ(applications[0].path, kRecovery + "/123/apply");
  EXPECT_EQ(applications[0].method, "POST");
  EXPECT_EQ(applications[0].body, R"({"email":"user@example.org"})");
  EXPECT_EQ(applications[0].Header("Content-Type"), "application/json");
  // X-Prod-Ver here is the query's product version argument, not the version sent in the recovery
  // query string.
  EXPECT_EQ(applications[0].Header("X-Prod-Ver"), "3.0.0.1");
  EXPECT_TRUE(Logged("[INFO] apply auth success."));

  // Replacing the apply answer lets the same client apply again and get a refusal code back, along
  // with its message in the log.
  ASSERT_TRUE(service_.Answer(kRecovery + "/123/apply",
                              R"("json": {"code": 366001, "msg": "claimed before"})"));
  EXPECT_EQ(client.ApplyRetentionOffer("user@example.org"), 366001);
  EXPECT_EQ(client.apply_result(), 366001);
  EXPECT_TRUE(Logged("[ERROR] apply auth failed! err=[366001][claimed before]."));
  // NewLog holds the log text written during the test. Neither request's bearer token may appear
  // in it.
  EXPECT_EQ(NewLog().find(TokenPrefix()), std::string::npos) << "a token reached the log";
}

}  // namespace
