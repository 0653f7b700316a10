/*
 * Integration tests for the strategy queries, run against the scripted service and CDN of the test
 * world. RunSequence drives the preheat query, the CDN probe and the slice query in that order,
 * and each test checks the parsed values, the requests in the service journal and the log lines.
 * Answers are queued per path with Answer. In an answer, "times" limits how often it is used and
 * "delay" holds it back. Every query is preceded by a token request, so each query asked adds two
 * journal entries. Each StrategyQueries instance keeps its own cache, and several tests depend on
 * that.
 */
#include "service/cdn_probe.h"
#include "service/service_client.h"
#include "service/strategy_queries.h"
#include "service_world_test.h"

namespace {

constexpr int kProductId = 5793;
// 3 << 30 is 3221225472 bytes, which is above 2 GiB, so the tests see whether the full 64-bit size
// reaches the query string.
constexpr int64_t kThreeGiB = 3LL << 30;
const std::string kPreheat = "/secondary/v3/downloader/strategy/preheat";
const std::string kSlice = "/secondary/v3/downloader/strategy";
const std::string kRelation = "/secondary/v5/product/get-relation-pid/5793";
const std::string kToken = "/primary/v3/user/client/token";

const char* kPreheatHit =
    R"("auth": true, "json": {"code": 0, "msg": "success", "data": {"preheat_file_size_mb": 1,)"
    R"( "max_probe_time_s": 5, "version": "pv2", "hit_strategy": true}})";
const char* kSliceHit =
    R"("auth": true, "json": {"code": 0, "data": {"slice_count": 48, "concurrency": 12,)"
    R"( "slice_upper_limit": 64, "target_slice_size": 2, "version": "sv3", "hit_strategy": true,)"
    R"( "network_tier_label": "weak", "package_tier_min_mb": "1024",)"
    R"( "package_tier_max_mb": "4096"}})";

// How the package builder runs the queries: preheat, and on a hit the probe
// and the slice strategy.
struct Outcome {
  // Kept as the query returned it, even when the sequence stops right after it.
  PreheatConfig preheat;
  // Set only once the preheat is both valid and a hit, so false shows that the probe and the slice
  // query were skipped.
  bool probed = false;
  double throughput = 0;
  // Bytes the probe actually read; with preheat_file_size_mb 1 this is 1 × 1024 × 1024 = 1048576.
  int64_t probe_bytes = 0;
  SliceStrategy slice;
  // True only when the slice answer is both valid and a hit; a parsed answer without a hit leaves
  // it false.
  bool use_strategy = false;
};

Outcome RunSequence(const ServiceSettings& service,
                    StrategyQueries& queries,
                    const std::string& url,
                    int64_t size) {
  Outcome o;
  o.preheat = queries.GetPreheatConfig(kProductId, size, "{SIGN}");
  // Both checks are needed: PreheatWithoutProbeTimeIsKeptButNotValid gets hitStrategy true with
  // valid false, and no probe may follow.
  if (!o.preheat.valid || !o.preheat.hitStrategy)
    return o;
  double elapsed = 0;
  o.probed = true;
  // The probe reads preheatFileSizeMb megabytes of the package URL within maxProbeTimeS, and its
  // throughput feeds the slice query below.
  o.throughput = ProbeCdnBandwidth(service, url, o.preheat.preheatFileSizeMb,
                                   o.preheat.maxProbeTimeS, &elapsed, &o.probe_bytes);
  // The argument order differs from the preheat call: the size comes first and the product id
  // last.
  o.slice = queries.GetSliceStrategy(size, "{SIGN}", o.throughput, kProductId);
  o.use_strategy = o.slice.valid && o.slice.hitStrategy;
  return o;
}

class StrategyWorld : public ServiceWorldTest {
 protected:
  void SetUp() override {
    ServiceWorldTest::SetUp();
    file_ = WorldFileName();
    // Clearing before MakeFile drops any journal left for this name, so cdn_.Journal(file_) later
    // holds only this test's probe.
    cdn_.Clear(file_);
    // 3 MiB is larger than the 1 MiB probe, so the test sees the probe stop at its range and not
    // at the end of the file.
    cdn_.MakeFile(file_, 3 * 1024 * 1024);
  }
  void TearDown() override {
    cdn_.Clear(file_);
    // Removes the file made in SetUp from the CDN root, so runs leave no files behind.
    unlink((cdn_.root() + file_).c_str());
    ServiceWorldTest::TearDown();
  }
  std::string PackageUrl() const { return cdn_.HttpUrl("/files/" + file_); }
  // The requests to `path`.
  std::vector<ServiceRequest> To(const std::string& path) const {
    std::vector<ServiceRequest> found;
    // Matches keep journal order, so index 0 is the earliest request to that path.
    for (ServiceRequest& r : service_.Journal()) {
      if (r.path == path)
        found.push_back(r);
    }
    return found;
  }

  std::string file_;
  // Built from the fixture's settings_. Tests that need an empty cache make their own
  // StrategyQueries or ServiceClient.
  StrategyQueries queries_{settings_};
};

TEST_F(StrategyWorld, PreheatProbeAndSliceWithAHit) {
  service_.Answer(kPreheat, kPreheatHit);
  service_.Answer(kSlice, kSliceHit);
  Outcome o = RunSequence(settings_, queries_, PackageUrl(), kThreeGiB);

  EXPECT_TRUE(o.preheat.valid);
  EXPECT_EQ(o.preheat.preheatFileSizeMb, 1);
  EXPECT_EQ(o.preheat.maxProbeTimeS, 5);
  EXPECT_EQ(o.preheat.version, "pv2");
  // preheat_file_size_mb 1 is read as 1 × 1024 × 1024 bytes.
  EXPECT_EQ(o.probe_bytes, 1048576);
  EXPECT_GT(o.throughput, 0);
  EXPECT_TRUE(o.use_strategy);
  const SliceStrategy& s = o.slice;
  EXPECT_EQ(s.sliceCount, 48);
  EXPECT_EQ(s.concurrency, 12);
  EXPECT_EQ(s.sliceUpperLimit, 64);
  EXPECT_EQ(s.targetSliceSize, 2);
  EXPECT_EQ(s.version, "sv3");
  EXPECT_EQ(s.networkTierLabel, "weak");
  EXPECT_EQ(s.packageTierMinMb, "1024");
  EXPECT_EQ(s.packageTierMaxMb, "4096");

  // Token, query, token, query; each query with the bearer as its only own
  // header and the full byte count of a package above 2 GiB.
  EXPECT_EQ(Paths(), (std::vector<std::string>{kToken, kPreheat, kToken, kSlice}));
  // Entries 0 and 2 are token requests and entries 1 and 3 are the two queries, as Paths() has
  // just shown.
  std::vector<ServiceRequest> journal = service_.Journal();
  for (const ServiceRequest* r : {&journal[1], &journal[3]}) {
    EXPECT_EQ(r->method, "GET");
    EXPECT_EQ(r->version, "HTTP/1.0");
    // OwnHeaders counts only the headers the client set itself, so a size of one means the bearer
    // alone.
    ASSERT_EQ(OwnHeaders(*r).size(), 1u);
    EXPECT_EQ(r->Header("Authorization").rfind("Bearer " + TokenPrefix(), 0), 0u);
  }
  EXPECT_EQ(journal[1].query, "pid=5793&package_size=3221225472");
  // The throughput is formatted the way the client writes it, so the expected query follows the
  // measured value.
  EXPECT_EQ(journal[3].query, "pid=5793&throughput_mbps=" + FormatThroughput(o.throughput) +
                                  "&package_size=3221225472");
  // The token request carries the product version header; the queries carry only the bearer.
  EXPECT_EQ(journal[0].Header("X-Prod-Ver"), "1.1.1");

  std::vector<WorldRequest> probe = cdn_.Journal(file_);
  ASSERT_EQ(probe.size(), 1u);
  // A single ranged GET of bytes 0 through 1048575 inclusive, which is exactly 1048576 bytes.
  EXPECT_EQ(probe[0].range, "bytes=0-1048575");
  std::string log = NewLog();
  EXPECT_NE(log.find("[INFO] GetPreheatConfig, url=[" + service_.Url(kPreheat) +
                     "?pid=5793&package_size=3221225472]"),
            std::string::npos);
  EXPECT_NE(log.find("[INFO] GetPreheatConfig, success, product_id=[5793], "
                     "preheat_file_size_mb=[1], max_probe_time_s=[5], version=[pv2], "
                     "hit_strategy=[1]"),
            std::string::npos);
  EXPECT_NE(log.find("[INFO] ProbeCdnBandwidth, done, bytes=[1048576]"), std::string::npos);
  EXPECT_NE(log.find("[INFO] GetSliceStrategy, success, product_id=[5793], slice_count=[48], "
                     "concurrency=[12], slice_upper_limit=[64], target_slice_size=[2], "
                     "version=[sv3], hit_strategy=[1], network_tier=[weak], "
                     "package_tier_min_mb=[1024], package_tier_max_mb=[4096]"),
            std::string::npos);
}

TEST_F(StrategyWorld, MissesAtThePreheatAndAtTheSlice) {
  // No preheat hit: no probe and no slice query.
  service_.Answer(kPreheat, R"("auth": true, "json": {"code": 0, "data": {)"
                            R"("preheat_file_size_mb": 4, "max_probe_time_s": 3,)"
                            R"( "hit_strategy": false}}, "times": 1)");
  // "times": 1 lets this non-hit answer serve once.
  Outcome o = RunSequence(settings_, queries_, PackageUrl(), 1000);
  EXPECT_TRUE(o.preheat.valid);
  EXPECT_FALSE(o.preheat.hitStrategy);
  EXPECT_FALSE(o.probed);
  // Only token and preheat appear, because the sequence returned at the hit check.
  EXPECT_EQ(Paths(), (std::vector<std::string>{kToken, kPreheat}));

  // A slice answer without a hit is read but not used.
  ServiceClient fresh(settings_);
  service_.Answer(kPreheat, kPreheatHit);
  service_.Answer(kSlice, R"("auth": true, "json": {"code": 0, "data": {"slice_count": 8,)"
                          R"( "concurrency": 4, "hit_strategy": false}})");
  o = RunSequence(fresh.settings(), fresh.strategy(), PackageUrl(), 1000);
  EXPECT_TRUE(o.probed);
  EXPECT_TRUE(o.slice.valid);
  EXPECT_EQ(o.slice.sliceCount, 8);
  // The values are parsed and the answer is valid, but hitStrategy false keeps use_strategy false.
  EXPECT_FALSE(o.use_strategy);
}

TEST_F(StrategyWorld, AnsweredQueriesAreAskedOnce) {
  service_.Answer(kPreheat, kPreheatHit);
  service_.Answer(kSlice, kSliceHit);
  service_.Answer(kRelation, R"("auth": true, "json": {"code": 0, "data": [12, 34, 56]})");
  PreheatConfig preheat = queries_.GetPreheatConfig(kProductId, 1000, "{SIGN}");
  SliceStrategy slice = queries_.GetSliceStrategy(1000, "{SIGN}", 1.5, kProductId);
  std::vector<int> ids = queries_.GetRelationProductIds(kProductId, "{SIGN}");
  size_t asked = service_.Journal().size();
  // Three queries, each after its own token request, give six journal entries.
  EXPECT_EQ(asked, 6u);

  // If this new answer were fetched, maxProbeTimeS would be 9. Getting 5 back shows the cache
  // served the call despite a different size and sign.
  service_.Answer(kPreheat, R"("json": {"code": 0, "data": {"max_probe_time_s": 9}})");
  EXPECT_EQ(queries_.GetPreheatConfig(kProductId, 2000, "{OTHER}").maxProbeTimeS,
            preheat.maxProbeTimeS);
  // A throughput of 99.0 instead of 1.5 still hits the slice cache.
  EXPECT_EQ(queries_.GetSliceStrategy(1000, "{SIGN}", 99.0, kProductId).sliceCount,
            slice.sliceCount);
  EXPECT_EQ(queries_.GetRelationProductIds(kProductId, "{SIGN}"), (std::vector<int>{12, 34, 56}));
  // The three cached calls sent no request at all.
  EXPECT_EQ(service_.Journal().size(), asked);
  EXPECT_TRUE(
      Logged("[INFO] GetPreheatConfig, use cache, product_id=[5793], "
             "preheat_file_size_mb=[1], max_probe_time_s=[5], hit_strategy=[1]"));
  EXPECT_TRUE(
      Logged("[INFO] GetSliceStrategy, use cache, product_id=[5793], slice_count=[48], "
             "concurrency=[12], hit_strategy=[1]"));
  EXPECT_TRUE(
      Logged("[INFO] GetRelationProductIds, use cache, product_id=[5793], "
             "relation_count=[3]"));
  EXPECT_TRUE(Logged("[INFO] GetRelationProductIds, cache saved, product_id=[5793]"));
  // Another product is asked for, and so is the same one by another client.
  queries_.GetPreheatConfig(kProductId + 1, 1000, "{SIGN}");
  EXPECT_EQ(service_.Journal().size(), asked + 2);
  // The cache belongs to the instance, so a new client asks again and adds two more entries.
  ServiceClient other(settings_);
  other.strategy().GetPreheatConfig(kProductId, 1000, "{SIGN}");
  EXPECT_EQ(service_.Journal().size(), asked + 4);
  EXPECT_EQ(ids.size(), 3u);
}

TEST_F(StrategyWorld, FailedQueriesAreAskedAgain) {
  // Three answers are queued for one path and the first two are used once each, so only the third
  // call gets the hit.
  service_.Answer(kPreheat, R"("json": {"code": 500, "msg": "busy"}, "times": 1)");
  // Code 0 without data counts as a failure, not as an answer of zeros; compare data null in
  // DataNullIsReadAsZeros.
  service_.Answer(kPreheat, R"("json": {"code": 0}, "times": 1)");  // no "data"
  service_.Answer(kPreheat, kPreheatHit);
  EXPECT_FALSE(queries_.GetPreheatConfig(kProductId, kThreeGiB, "s").valid);
  EXPECT_TRUE(
      Logged("[WARN] GetPreheatConfig, api error, product_id=[5793], "
             "package_size_mb=[3221225472], curl_code=[0], "
             R"(response=[{"code":500,"msg":"busy"}])"));
  EXPECT_FALSE(queries_.GetPreheatConfig(kProductId, kThreeGiB, "s").valid);
  EXPECT_TRUE(queries_.GetPreheatConfig(kProductId, kThreeGiB, "s").valid);
  // Failures are not cached: each of the three calls reached the service.
  EXPECT_EQ(To(kPreheat).size(), 3u);

  // A 502 with a non-JSON body. The log quotes the body raw, and curl_code is 0 because the
  // transfer itself succeeded.
  service_.Answer(kSlice, R"("body": "<html>bad gateway</html>", "status": 502, "times": 1)");
  service_.Answer(kSlice, kSliceHit);
  EXPECT_FALSE(queries_.GetSliceStrategy(kThreeGiB, "s", 0, kProductId).valid);
  EXPECT_TRUE(
      Logged("[WARN] GetSliceStrategy, api error, product_id=[5793], "
             "throughput_mbps=[0.00], package_size_mb=[3221225472], curl_code=[0], "
             "response=[<html>bad gateway</html>]"));
  EXPECT_TRUE(queries_.GetSliceStrategy(kThreeGiB, "s", 0, kProductId).valid);
  EXPECT_EQ(To(kSlice).size(), 2u);
  // A throughput of 0 is written with two decimals, as 0.00.
  EXPECT_EQ(To(kSlice)[1].query, "pid=5793&throughput_mbps=0.00&package_size=3221225472");
}

TEST_F(StrategyWorld, PreheatWithoutProbeTimeIsKeptButNotValid) {
  service_.Answer(kPreheat, R"("auth": true, "json": {"code": 0, "data": {)"
                            R"("preheat_file_size_mb": 2, "max_probe_time_s": 0,)"
                            R"( "hit_strategy": true}})");
  Outcome o = RunSequence(settings_, queries_, PackageUrl(), 1000);
  // max_probe_time_s 0 makes the config invalid even with a hit, so RunSequence stops before the
  // probe.
  EXPECT_FALSE(o.preheat.valid);
  EXPECT_TRUE(o.preheat.hitStrategy);
  EXPECT_FALSE(o.probed);
  queries_.GetPreheatConfig(kProductId, 1000, "s");
  // Only one request: this invalid answer is cached, unlike the failures in
  // FailedQueriesAreAskedAgain.
  EXPECT_EQ(To(kPreheat).size(), 1u);
}

TEST_F(StrategyWorld, DataNullIsReadAsZeros) {
  service_.Answer(kPreheat, R"("auth": true, "json": {"code": 0, "data": null})");
  service_.Answer(kSlice, R"("auth": true, "json": {"code": 0, "data": null})");
  PreheatConfig preheat = queries_.GetPreheatConfig(kProductId, 1000, "s");
  // Null data leaves every field at zero, and a zero max probe time makes the preheat invalid.
  EXPECT_FALSE(preheat.valid);
  EXPECT_EQ(preheat.maxProbeTimeS, 0);
  SliceStrategy slice = queries_.GetSliceStrategy(1000, "s", 0, kProductId);
  // The slice counts as valid without any fields, but without a hit it would not be used.
  EXPECT_TRUE(slice.valid);
  EXPECT_FALSE(slice.hitStrategy);
  EXPECT_EQ(slice.sliceCount, 0);
}

TEST_F(StrategyWorld, FailedTokenStillSendsTheQuery) {
  // Both token paths refuse, so no token can be obtained.
  service_.Answer(kToken, R"("json": {"code": 401})");
  service_.Answer("/secondary/v3/user/client/token", R"("json": {"code": 401})");
  service_.Answer(kPreheat, kPreheatHit);  // only with a valid token
  // The preheat answer requires auth, so without a token the query yields no valid config.
  EXPECT_FALSE(queries_.GetPreheatConfig(kProductId, 1000, "s").valid);
  std::vector<ServiceRequest> query = To(kPreheat);
  ASSERT_EQ(query.size(), 1u);
  // The query still goes out, with an empty bearer value.
  EXPECT_EQ(query[0].Header("Authorization"), "Bearer ");
  EXPECT_TRUE(Logged("[ERROR] get token failed!"));
  EXPECT_TRUE(Logged(R"(curl_code=[0], response=[{"code":401,"msg":"unauthorized","data":null}])"));
}

TEST_F(StrategyWorld, RelationIdsInTheFormsTheServiceWrites) {
  // Each case holds the service answer, the ids expected, and a piece of the log line it must
  // produce.
  struct Case {
    const char* answer;
    std::vector<int> ids;
    const char* log;
  } cases[] = {
      {R"("json": {"code": 0, "data": [12, 34, 56]})",
       {12, 34, 56},
       "[INFO] GetRelationProductIds, success, product_id=[5793], relation_count=[3]"},
      {R"("body": "{\"code\":0,\"data\":[12,34,56]}")", {12, 34, 56}, "relation_count=[3]"},
      {R"("body": "{\"code\":0,\"data\":[\"12\",\"34\"]}")", {12, 34}, "relation_count=[2]"},
      {R"("json": {"code": 0, "data": []})", {}, "relation_count=[0]"},
      {R"("json": {"code": 404, "data": [1]})",
       {},
       R"([WARN] GetRelationProductIds, api error, product_id=[5793], response=[{"code":404,"data":[1]}])"},
      {R"("body": "not json at all")", {}, "api error"},
      {R"("drop": true)", {}, "response=[]"},
  };
  for (const Case& c : cases) {
    // Clear drops the previous case's answer and journal, so the counts start at zero for each
    // case.
    service_.Clear();
    // "auth": true is appended so that every answer requires a bearer.
    service_.Answer(kRelation, std::string(c.answer) + R"(, "auth": true)");
    // A new instance per case keeps ids cached by an earlier case from answering this one.
    StrategyQueries queries(settings_);
    EXPECT_EQ(queries.GetRelationProductIds(kProductId, "s"), c.ids) << c.answer;
    EXPECT_TRUE(Logged(c.log)) << c.answer;
    // Only ids are kept: an empty answer is asked for again.
    queries.GetRelationProductIds(kProductId, "s");
    // Non-empty results are cached and cost one request. Empty results, failures included, are
    // asked for twice.
    EXPECT_EQ(To(kRelation).size(), c.ids.empty() ? 2u : 1u) << c.answer;
  }
  EXPECT_TRUE(Logged("[INFO] GetRelationProductIds, url=[" + service_.Url(kRelation) + "]"));
}

// The waits that bound a slow service are real: five seconds.
TEST_F(StrategyWorld, SlowPreheatIsSkippedAfterFiveSeconds) {
  // The six-second delay outlasts the five-second wait, and "times": 1 leaves the hit answer for
  // the retry.
  service_.Answer(kPreheat, R"("json": {"code": 0, "data": {"max_probe_time_s": 3,)"
                            R"( "hit_strategy": true}}, "delay": 6, "times": 1)");
  service_.Answer(kPreheat, kPreheatHit);
  EXPECT_FALSE(queries_.GetPreheatConfig(kProductId, kThreeGiB, "s").valid);
  EXPECT_TRUE(
      Logged("[WARN] GetPreheatConfig, timeout (5s), skip. product_id=[5793], "
             "package_size_mb=[3221225472]"));
  // A timed-out query is not cached, so the next call asks again and gets the hit.
  EXPECT_TRUE(queries_.GetPreheatConfig(kProductId, kThreeGiB, "s").valid);
}

TEST_F(StrategyWorld, SlowSliceStrategyIsSkipped) {
  settings_.strategy_timeout_s = 1;
  // The three-second delay holds back the hit answer for this one call only.
  service_.Answer(kSlice, std::string(kSliceHit) + R"(, "delay": 3, "times": 1)");
  SliceStrategy slice = queries_.GetSliceStrategy(kThreeGiB, "s", 2.5, kProductId);
  EXPECT_FALSE(slice.valid);
  // The timed-out result holds zeros, not the values from the late answer.
  EXPECT_EQ(slice.sliceCount, 0);
  EXPECT_TRUE(
      Logged("[WARN] GetSliceStrategy, timeout (5s), skip. product_id=[5793], "
             "throughput_mbps=[2.50], package_size_mb=[3221225472]"));
}

}  // namespace
