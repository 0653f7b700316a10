// The analytics client and reporter against the collectors and the product
// web service of the test world.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/json_object.h"
#include "support/analytics_batch_decode.h"
#include "support/log_watch.h"
#include "support/service_world.h"
#include "support/temp_dir.h"
#include "support/world.h"
#include "telemetry/analytics_client.h"
#include "telemetry/analytics_reporter.h"
#include "telemetry/analytics_startup.h"
#include "telemetry/tracking_id.h"

namespace {

// One decoded analytics record: its event name, and its compact JSON text for substring checks
// with Has.
struct Record {
  std::string event;
  std::string json;  // the whole record
};

class AnalyticsWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // WorldFileName("") names the world to load; if loading fails, the test stops with the
    // loader's error.
    ASSERT_TRUE(world_.Load(WorldFileName(""), &error)) << error;
    world_.Clear();
    // Starts the log watch under this name; NewLines and Contains read from it later.
    log_.Start("qel-analytics-world");
  }
  void TearDown() override { world_.Clear(); }

  // The client's staging file sits inside the temp folder, and the reporter is given the folder
  // itself, so both share one place.
  std::string Staging() const { return dir_.path() + "qel_sensors"; }

  AnalyticsClientOptions ClientOptions(const std::vector<std::string>& servers) {
    AnalyticsClientOptions options;
    options.queue.staging_path = Staging();
    options.queue.servers = servers;
    // A one-second timeout makes the three-second delayed collector count as failed.
    options.queue.timeout_seconds = 1;
    // The mutex guards messages_, which the test also reads under the same lock.
    options.queue.diagnostic = [this](const std::string& m) {
      std::lock_guard<std::mutex> hold(lock_);
      messages_.push_back(m);
    };
    options.distinct_id = "did-1";
    return options;
  }

  AnalyticsReporterOptions ReporterOptions() {
    AnalyticsReporterOptions options;
    options.staging_folder = dir_.path();
    options.timeout_seconds = 1;
    // Reuses the same collecting lambda, taken from a throwaway client options object.
    options.diagnostic = ClientOptions({}).queue.diagnostic;
    // These facts show up in the records: x86_64 as osbit 64, locale de_DE.UTF-8 as oslang de, and
    // 3600 seconds as oszone 1.
    options.preset = PresetFacts{MachineArchFromName("x86_64"), "6.1.0-18", "de_DE.UTF-8", 3600};
    return options;
  }

  std::vector<ServiceRequest> Posts(const std::string& path) const {
    std::vector<ServiceRequest> posts;
    // Journal returns its vector by value, so the requests can be moved out; filtering keeps their
    // order.
    for (ServiceRequest& r : world_.Journal()) {
      if (r.method == "POST" && r.path == path)
        posts.push_back(std::move(r));
    }
    return posts;
  }

  // The records of one request body, in order.
  static std::vector<Record> Decode(const std::string& body) {
    std::vector<Record> records;
    CJsonObject array;
    // The body is decoded with DecodeBatchBody first and must then parse as a JSON array.
    EXPECT_TRUE(array.ParseText(DecodeBatchBody(body))) << body;
    for (int i = 0; i < array.ArraySize(); ++i) {
      Record record;
      array.Child(i).GetMember("event", record.event);
      // ToCompactText writes the record without spaces, which is the form the Has patterns use.
      record.json = array.Child(i).ToCompactText();
      records.push_back(record);
    }
    return records;
  }

  std::vector<Record> Received(const std::string& path) const {
    std::vector<Record> all;
    // Collects the records of every post to path, in post order and then record order.
    for (const ServiceRequest& r : Posts(path)) {
      for (Record& record : Decode(r.body))
        all.push_back(std::move(record));
    }
    return all;
  }

  // Waits for the state the test needs; the deadline only ends a hung test.
  static bool WaitFor(const std::function<bool()>& ready) {
    // Polls every 20 ms; the 60-second limit only bounds a hung test.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ready()) {
      if (std::chrono::steady_clock::now() > deadline)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  static std::vector<std::string> Events(const std::vector<Record>& records) {
    std::vector<std::string> names;
    for (const Record& r : records)
      names.push_back(r.event);
    return names;
  }

  static bool Has(const Record& record, const std::string& text) {
    return record.json.find(text) != std::string::npos;
  }

  ServiceWorld world_;
  TempDir dir_;
  LogWatch log_;
  std::mutex lock_;
  std::vector<std::string> messages_;
};

// Start-up facts shared by the reporter tests. plang varies so that a second call can change the
// language.
AnalyticsStartup Startup(const ServiceWorld& world, const std::string& plang) {
  AnalyticsStartup s;
  // /sa is tried first and /sa2 is the fallback; Posts("/sa2") stays empty while /sa answers.
  s.collectors = {world.Url("/sa"), world.Url("/sa2")};
  s.client_sign = "sign-1";
  s.own_version = "1.2.3.4";
  s.scene_code = "scene";
  s.exe_name = "setup";
  s.downloader_url = "https://example.invalid/first";
  // This size is above the 32-bit range, and the records carry it as the string "123456789012".
  s.package_size = 123456789012;
  s.pid = 77;
  s.pver = "9.9";
  s.plang = plang;
  s.pname = "Product";
  return s;
}

TEST_F(AnalyticsWorldTest, EventsBeforeAndAfterStartupArriveInOrderWithEveryProperty) {
  AnalyticsReporter reporter(ReporterOptions());
  // Reported before InitAnalytics, these events must be held back and sent once start-up has set
  // the properties.
  reporter.ReportClick("install_init", "", 0);
  reporter.ReportPop("downloading");
  InitAnalytics(reporter, Startup(world_, "en"));
  reporter.ReportDns("cdn.example", "10.0.0.1");
  // Four records: the two early ones, the start-up event and the DNS event.
  ASSERT_TRUE(WaitFor([&] { return Received("/sa").size() >= 4; }));

  std::vector<Record> records = Received("/sa");
  EXPECT_EQ(Events(records), (std::vector<std::string>{"downloader_click", "downloader_pop",
                                                       "downloader_startup", "downloader_dns"}));
  const Record& click = records[0];
  // distinct_id and track_id both come from client_sign.
  EXPECT_TRUE(Has(click, R"("distinct_id":"sign-1")"));
  EXPECT_TRUE(Has(click, R"("pop_name":"install_init")"));
  // An empty button and zero progress leave their keys out of the click record.
  EXPECT_FALSE(Has(click, "\"button\"") || Has(click, "progress_rate"));
  for (const char* property :
       {R"("tid":"UA-Qel-Web")", R"("downloader_ver":"1.2.3.4")", R"("pid":77)", R"("plang":"en")",
        R"("package_size":"123456789012")", R"("auto_install":"0")", R"("ostype":"linux")",
        R"("osbit":64)", R"("oslang":"de")", R"("oszone":1)", R"("track_id":"sign-1")",
        R"("downloader_lang":"ENG")", R"("$lib":"cpp")", R"("type":"track")"})
    EXPECT_TRUE(Has(click, property)) << property << " in " << click.json;
  EXPECT_TRUE(Has(records[3], R"("ip":"10.0.0.1")"));

  ServiceRequest first = Posts("/sa").at(0);
  EXPECT_EQ(first.query, "project=UA_Qel_Web");
  EXPECT_EQ(first.Header("User-Agent"), "SensorsAnalytics CPP SDK 0.8");
  EXPECT_TRUE(Posts("/sa2").empty());

  // A language change runs the sequence again: new properties, no second
  // start-up event.
  InitAnalytics(reporter, Startup(world_, "de"));
  reporter.ReportPop("installing");
  // Only one new record arrives, the pop, with no second start-up event.
  ASSERT_TRUE(WaitFor([&] { return Received("/sa").size() >= 5; }));
  records = Received("/sa");
  EXPECT_EQ(records.size(), 5u);
  EXPECT_EQ(records[4].event, "downloader_pop");
  EXPECT_TRUE(Has(records[4], R"("plang":"de")"));
  // Stop ends the worker thread, whose exit line is checked below.
  reporter.Stop(10000);
  std::string log = log_.NewLines();
  EXPECT_NE(log.find("[INFO] sensors init tid=[UA-Qel-Web], did=[sign-1], privacyPostpone=[0], "
                     "result=[1]."),
            std::string::npos);
  EXPECT_NE(log.find("[INFO] sensors, event=[downloader_dns]."), std::string::npos);
  EXPECT_NE(log.find("[INFO] sensors, exit thread."), std::string::npos);
  const std::string startup_line = "[INFO] report EVENT_STARTUP after all super properties set.";
  size_t startup = log.find(startup_line);
  ASSERT_NE(startup, std::string::npos);
  // Searching again from one past the first match shows the start-up line was logged only once.
  EXPECT_EQ(log.find(startup_line, startup + 1), std::string::npos);
}

TEST_F(AnalyticsWorldTest, AtMostThirtyRecordsPerRequest) {
  // A client on a single collector, used without the reporter.
  auto client = AnalyticsClient::Create(ClientOptions({world_.Url("/sa")}));
  ASSERT_NE(client, nullptr);
  for (int i = 0; i < 70; ++i)
    ASSERT_TRUE(client->Track("e" + std::to_string(i), PropertySet()));
  // Each Flush sends at most thirty records, so seventy records take three rounds.
  while (client->queue().Size() > 0)
    ASSERT_TRUE(client->Flush());
  std::vector<size_t> sizes;
  for (const ServiceRequest& r : Posts("/sa"))
    sizes.push_back(Decode(r.body).size());
  // 70 = 30 + 30 + 10, sent in queue order.
  EXPECT_EQ(sizes, (std::vector<size_t>{30, 30, 10}));
  std::vector<Record> records = Received("/sa");
  ASSERT_EQ(records.size(), 70u);
  EXPECT_EQ(records.front().event, "e0");
  EXPECT_EQ(records.back().event, "e69");
}

class CollectorFallbackTest : public AnalyticsWorldTest,
                              public ::testing::WithParamInterface<const char*> {};

TEST_P(CollectorFallbackTest, SecondCollectorGetsTheSameBody) {
  // The parameter makes /sa fail, either with status 500 or with a three-second delay past the
  // one-second timeout.
  ASSERT_TRUE(world_.Answer("/sa", GetParam()));
  auto client = AnalyticsClient::Create(ClientOptions({world_.Url("/sa"), world_.Url("/sa2")}));
  ASSERT_TRUE(client->Track("ev", PropertySet()));
  EXPECT_TRUE(client->Flush());
  std::vector<ServiceRequest> first = Posts("/sa"), second = Posts("/sa2");
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  // The fallback resends the very same body, not a rebuilt batch.
  EXPECT_EQ(first[0].body, second[0].body);
  EXPECT_EQ(Events(Decode(second[0].body)), std::vector<std::string>{"ev"});
  // Once the second collector accepts it, the batch leaves the queue.
  EXPECT_EQ(client->queue().Size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(FailOrTimeout,
                         CollectorFallbackTest,
                         ::testing::Values(R"("status": 500, "body": "down")", R"("delay": 3)"));

TEST_F(AnalyticsWorldTest, FailingCollectorKeepsRecordsForTheNextRun) {
  ASSERT_TRUE(world_.Answer("/sa", R"("status": 500, "body": "down")"));
  {
    AnalyticsReporter reporter(ReporterOptions());
    // The last argument false means no privacy postpone, unlike the true in
    // StopWithNothingQueuedEndsAtOnce.
    ASSERT_TRUE(reporter.Initialise({world_.Url("/sa")}, "did-1", "UA-Qel-Web", false));
    reporter.ReportPop("first");
    reporter.ReportPop("second");
    // Two posts, both rejected by the failing collector.
    ASSERT_TRUE(WaitFor([&] { return Posts("/sa").size() >= 2; }));
    // Stopping here and leaving the block end the reporter before the next client uses the same
    // staging file.
    reporter.Stop(10000);
  }
  EXPECT_TRUE(log_.Contains("[ERROR] sensors flush failed! event=[downloader_pop]"));
  {
    std::lock_guard<std::mutex> hold(lock_);
    ASSERT_FALSE(messages_.empty());
    // The diagnostic message carries the collector's body, "down".
    EXPECT_EQ(messages_.back(), "SensorsAnalytics SDK send failed: down");
  }
  // The rejected batches held the same records: the last one decodes to both.
  EXPECT_EQ(Events(Decode(Posts("/sa").back().body)),
            (std::vector<std::string>{"downloader_pop", "downloader_pop"}));

  // Clear drops the failing answer and the journal, so Received below sees only the next run.
  world_.Clear();
  // Same staging path as before, so the new client finds the two kept records.
  auto next = AnalyticsClient::Create(ClientOptions({world_.Url("/sa")}));
  ASSERT_TRUE(next->Track("next_run", PropertySet()));
  ASSERT_TRUE(next->Flush());
  std::vector<Record> records = Received("/sa");
  ASSERT_EQ(Events(records),
            (std::vector<std::string>{"downloader_pop", "downloader_pop", "next_run"}));
  EXPECT_TRUE(Has(records[0], R"("pop_name":"first")"));
  EXPECT_TRUE(Has(records[1], R"("pop_name":"second")"));
  // After a successful flush the staging file is left empty.
  EXPECT_EQ(ReadFile(Staging()), "");
}

TEST_F(AnalyticsWorldTest, StopWithNothingQueuedEndsAtOnce) {
  AnalyticsReporter reporter(ReporterOptions());
  ASSERT_TRUE(reporter.Initialise({world_.Url("/sa")}, "did-1", "UA-Qel-Web", true));
  reporter.ReportPop("only");
  ASSERT_TRUE(WaitFor([&] { return Received("/sa").size() == 1; }));
  auto begin = std::chrono::steady_clock::now();
  // The long limit is not waited out: with nothing queued, Stop returns well inside 60 seconds.
  reporter.Stop(120000);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(60));
  EXPECT_TRUE(log_.Contains("[INFO] sensors, exit thread."));
  // Passing true for privacy postpone is logged as privacyPostpone=[1].
  EXPECT_TRUE(log_.Contains("privacyPostpone=[1], result=[1]."));
}

TEST_F(AnalyticsWorldTest, TrackingIdFromTheServiceOrMadeLocally) {
  TrackingIdOptions options;
  options.base = world_.Url("/");
  options.timeout_seconds = 5;
  // The world answers this path with "world-tracking-id".
  EXPECT_EQ(GetTrackingId("12 a&b", options), "world-tracking-id");
  std::vector<ServiceRequest> journal = world_.Journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].method, "GET");
  EXPECT_EQ(journal[0].path, "/api/v1/prodweb/trk");
  // The pid is percent-encoded, with the space as %20 and the ampersand as %26.
  EXPECT_EQ(journal[0].query, "pid=12%20a%26b&os=Windows");
  EXPECT_TRUE(log_.Contains("[INFO] response tid: {\"code\":0,"));

  // A non-zero code rejects the service's answer, so a local id is made instead.
  ASSERT_TRUE(world_.Answer("/api/v1/prodweb/trk", R"("json": {"code": 1, "data": "no"})"));
  std::string local = GetTrackingId("42", options);
  EXPECT_EQ(local.size(), 32u);
  // The local id is 32 lowercase hex characters.
  EXPECT_EQ(local.find_first_not_of("0123456789abcdef"), std::string::npos);
  // Two local ids made for the same pid differ.
  EXPECT_NE(GetTrackingId("42", options), local);
  EXPECT_TRUE(log_.Contains("[INFO] generate local tid: pid=[42], timestamp=["));
  EXPECT_TRUE(log_.Contains("tid=[" + local + "]"));
}

}  // namespace
