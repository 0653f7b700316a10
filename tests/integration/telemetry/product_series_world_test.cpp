/*
 * Drives PostProductSeries against the test world's service and checks the single POST it makes,
 * the token request made alongside it, and what it logs. The first test walks a table of product
 * ids and signs, each paired with the exact JSON body expected. The service journal is cleared for
 * each case. The second test makes both bases answer code 400 and checks that the failure is
 * logged with the answer and that no host switch is logged.
 */
#include "reports_world_test.h"
#include "telemetry/product_series.h"

namespace {

const std::string kSeries = "/v1/product/series";

class ProductSeriesWorld : public ReportsWorldTest {};

TEST_F(ProductSeriesWorld, BodyIsWrittenExactlyAndItsSignEscaped) {
  struct Case {
    std::string product_id;
    std::string sign;
    std::string body;
  } cases[] = {
      {"5793", "{SIGN}", R"({"product_id":5793, "client_sign":"{SIGN}"})"},
      {"5793", "a\"b\\c\t", R"({"product_id":5793, "client_sign":"a\"b\\c\t"})"},
      // Nothing but digits reaches the body.
      {"57,\"x\":1", "s", R"({"product_id":0, "client_sign":"s"})"},
      {"", "s", R"({"product_id":0, "client_sign":"s"})"},
  };
  for (const Case& c : cases) {
    // Clearing the journal for each case lets the size checks count only the requests this case
    // made.
    service_.Clear();
    EXPECT_TRUE(PostProductSeries(settings_, c.product_id, c.sign)) << c.body;
    std::vector<ServiceRequest> posts = Requests(kSeries);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].path, "/primary" + kSeries);
    // The product id goes in as a bare number. An id holding anything but digits, or an empty id,
    // shows as 0, while the sign keeps its quote, backslash and tab, escaped.
    EXPECT_EQ(posts[0].body, c.body);
    EXPECT_EQ(posts[0].Header("Content-Type"), "application/json");
    std::vector<ServiceRequest> token = Requests("/v3/user/client/token");
    ASSERT_EQ(token.size(), 1u);
    EXPECT_EQ(token[0].Header("X-Prod-Ver"), "1.1.1");
  }
  EXPECT_TRUE(Logged("[INFO] post info ok."));
}

TEST_F(ProductSeriesWorld, RefusalAtBothBasesIsLoggedWithTheAnswer) {
  // Both bases refuse, so the call gets a 400 from each, and the journal holds two posts.
  for (const char* base : {"/primary", "/secondary"})
    ASSERT_TRUE(service_.Answer(std::string(base) + kSeries, R"("json": {"code": 400})"));
  EXPECT_FALSE(PostProductSeries(settings_, "5793", "{SIGN}"));
  EXPECT_EQ(Requests(kSeries).size(), 2u);
  EXPECT_TRUE(Logged(R"([ERROR] post info failed! result=[{"code":400}].)"));
  // Even after falling back to the second base, this reporter logs no host switch warning, unlike
  // the refused support ticket.
  EXPECT_FALSE(Logged("[WARN] switch host domain."));
}

}  // namespace
