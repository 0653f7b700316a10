// What a silent run reports, as the test world's service receives it: the
// track record with the close reason of the outcome, the analytics events
// of the flow, the automatic error report, and what a crash leaves behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "silent_install_fixture.h"
#include "support/analytics_batch_decode.h"

namespace {

// What a log, a record or a report must never carry: the client secret of
// the service and the tokens it hands out ("<tenant>-token-<n>").
constexpr const char* kAppSecret = "Zx8mWq3Nv7RtLp2Kb6Hc9Yd4Gf5Js1Ua0E";
constexpr const char* kTokenMark = "-token-";

struct Event {
  std::string name;
  std::string json;  // the whole record
};

class SilentTelemetry : public SilentInstall {
 protected:
  void SetUp() override {
    SilentInstall::SetUp();
    std::string error;
    ASSERT_TRUE(service_.Load("products", &error)) << error;
    service_.Clear();
  }
  void TearDown() override {
    service_.Clear();
    SilentInstall::TearDown();
  }

  std::vector<ServiceRequest> Posts(const std::string& path_end) const {
    std::vector<ServiceRequest> posts;
    for (ServiceRequest& r : service_.Journal()) {
      if (r.method == "POST" && r.path.size() >= path_end.size() &&
          r.path.compare(r.path.size() - path_end.size(), path_end.size(), path_end) == 0)
        posts.push_back(std::move(r));
    }
    return posts;
  }
  std::vector<std::string> TrackBodies() const {
    std::vector<std::string> bodies;
    for (const ServiceRequest& r : Posts("/rest/v2/downloader/track"))
      bodies.push_back(r.body);
    return bodies;
  }
  std::vector<Event> Events() const {
    std::vector<Event> events;
    for (const ServiceRequest& r : Posts("/sa")) {
      CJsonObject array;
      EXPECT_TRUE(array.ParseText(DecodeBatchBody(r.body)));
      for (int i = 0; i < array.ArraySize(); ++i) {
        Event event;
        array.Child(i).GetMember("event", event.name);
        event.json = array.Child(i).ToCompactText();
        events.push_back(event);
      }
    }
    return events;
  }
  std::vector<std::string> EventNames() const {
    std::vector<std::string> names;
    for (const Event& event : Events())
      names.push_back(event.name);
    return names;
  }
  static std::string Member(const std::string& json, const std::string& key) {
    CJsonObject object;
    std::string value;
    if (object.ParseText(json))
      object.GetMember(key, value);
    return value;
  }
  std::string PrivateFolder() const { return box_->Path("/tmp/Halvern/QEL/"); }

  // Nothing the run wrote or sent holds the secret or a token.
  void ExpectNoSecrets(const std::vector<std::string>& files) const {
    std::vector<std::string> texts{ReadFile(PrivateFolder() + "hvQEL.log")};
    for (const std::string& file : files)
      texts.push_back(ReadFile(file));
    for (const std::string& body : TrackBodies())
      texts.push_back(body);
    for (const Event& event : Events())
      texts.push_back(event.json);
    for (const std::string& text : texts) {
      EXPECT_EQ(text.find(kAppSecret), std::string::npos);
      EXPECT_EQ(text.find(kTokenMark), std::string::npos) << text.substr(0, 400);
    }
  }

  // Runs until the process ends; its wait status.
  int RunToStatus(const std::vector<std::string>& args) {
    pid_t pid = Start(args);
    int status = 0;
    // A bound for a hang only: the crash handler's own deadline is 15 s.
    EXPECT_EQ(WaitProcessStatus(pid, 300000, &status), WaitResult::kExited);
    return status;
  }

  ServiceWorld service_;
};

TEST_F(SilentTelemetry, ASuccessfulRunReportsItsFlowAndClosesWithReasonZero) {
  RunEnd end = Run();
  ASSERT_EQ(end.code, 0) << end.err;

  std::vector<std::string> track = TrackBodies();
  ASSERT_EQ(track.size(), 1u);
  const std::string& record = track[0];
  std::string sign = Member(record, "client_sign");
  EXPECT_EQ(sign.front(), '{');
  struct Expected {
    const char* key;
    const char* value;
  } expected[] = {
      {"product_id", "5793"},
      {"closetype", "0"},
      {"selectlang", "en"},
      {"downstate", "1000"},
      {"installstate", "2000"},
      {"crash", "0"},
      // The demo's configuration asks for the download-first reporting.
      {"auto_install", "2"},
      {"winver", "unknown"},
      {"downstatus", "3"},
  };
  for (const Expected& e : expected)
    EXPECT_EQ(Member(record, e.key), e.value) << e.key;
  EXPECT_EQ(Member(record, "qeltrackid"), sign);
  EXPECT_NE(Member(record, "cdnurllist").find("/packages/vantorix-setup"), std::string::npos);
  // The address carries the sign percent-encoded.
  std::vector<ServiceRequest> posts = Posts("/rest/v2/downloader/track");
  EXPECT_EQ(posts[0].query.rfind("client_sign=%7B", 0), 0u) << posts[0].query;

  // The same record, kept in the private folder.
  std::vector<std::string> copies;
  for (const auto& entry : std::filesystem::directory_iterator(PrivateFolder())) {
    std::string name = entry.path().filename();
    if (name.rfind("QEL_5793_T", 0) == 0 && name.size() > 5 &&
        name.compare(name.size() - 5, 5, ".json") == 0)
      copies.push_back(entry.path());
  }
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(ReadFile(copies[0]), record);

  // The flow's events, each once the sender had them, under the machine's
  // identity; the start-up event only once.
  std::vector<std::string> names = EventNames();
  for (const char* name : {"downloader_config", "downloader_startup", "downloader_download",
                           "downloader_install", "downloader_pop"})
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  EXPECT_EQ(std::count(names.begin(), names.end(), "downloader_startup"), 1);
  for (const Event& event : Events()) {
    EXPECT_EQ(Member(event.json, "distinct_id"), sign);
    EXPECT_NE(event.json.find("\"pid\":5793"), std::string::npos) << event.json;
  }
  // Nothing failed: no logs went up.
  EXPECT_TRUE(Posts("/v1/product/downloader/upload-log-file").empty());
  ExpectNoSecrets({});
}

TEST_F(SilentTelemetry, AFailedInstallIsReportedOnceAndClosesAsAFinalFailure) {
  // Canceled (5) every time: one retry, the same error twice.
  ScopedEnv fault("VANTORIX_SETUP_EXIT", "5");
  RunEnd end = Run();
  ASSERT_EQ(end.code, 3) << end.err;

  std::vector<std::string> track = TrackBodies();
  ASSERT_EQ(track.size(), 1u);
  EXPECT_EQ(Member(track[0], "closetype"), "8");
  EXPECT_EQ(Member(track[0], "installcode"), "5");
  EXPECT_EQ(Member(track[0], "installstate"), "2002");

  // One automatic report for the one distinct error: the program's log and
  // the installer's, then the report that names them.
  std::vector<ServiceRequest> uploads = Posts("/v1/product/downloader/upload-log-file");
  EXPECT_EQ(uploads.size(), 2u);
  std::vector<ServiceRequest> reports = Posts("/v1/product/logs/report");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].body.find("install err=5"), std::string::npos) << reports[0].body;
  EXPECT_EQ(Count("[INFO] auto report error log, result=[1]."), 1u);
  ExpectNoSecrets({});
}

TEST_F(SilentTelemetry, ACrashIsRecordedReportedAndDumpedBesideTheInstaller) {
  std::string installer = Installer();
  ScopedEnv crash("QEL_TEST_CRASH", "1");
  int status = RunToStatus({"Silent=1", "Lang=en"});
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);

  std::vector<std::string> track = TrackBodies();
  ASSERT_EQ(track.size(), 1u);
  const std::string& record = track[0];
  EXPECT_EQ(Member(record, "closetype"), "5");
  EXPECT_EQ(Member(record, "crash"), "1");
  EXPECT_EQ(Member(record, "crashcode"), std::to_string(0xC0000005u));
  EXPECT_EQ(Member(record, "crashfilename"), installer);
  EXPECT_EQ(Member(record, "crashsection"), ".text");
  // A small offset into the installer's own code.
  uint64_t offset = std::stoull(Member(record, "crashoffset"));
  EXPECT_GT(offset, 0u);
  EXPECT_LT(offset, 64u << 20);
  EXPECT_EQ(Member(record, "crashattr").rfind("0x", 0), 0u);

  std::vector<Event> events = Events();
  auto crash_event = std::find_if(events.begin(), events.end(),
                                  [](const Event& e) { return e.name == "downloader_crash"; });
  ASSERT_NE(crash_event, events.end());
  EXPECT_NE(crash_event->json.find("\"crashsection\":\".text\""), std::string::npos);
  EXPECT_NE(crash_event->json.find("\"error_code\":3221225477"), std::string::npos);

  std::string dump = ReadFile(installer + ".dmp");
  EXPECT_NE(dump.find("SIGSEGV"), std::string::npos) << dump.substr(0, 400);
  EXPECT_NE(dump.find(".text"), std::string::npos);
  EXPECT_EQ(Count("[ERROR] crash, code=[0xC0000005]"), 1u);
  ExpectNoSecrets({installer + ".dmp"});
}

TEST_F(SilentTelemetry, ACrashWhileTheTrackerIsHeldStillEndsTheProcess) {
  std::string installer = Installer();
  ScopedEnv crash("QEL_TEST_CRASH", "tracker-lock");
  int status = RunToStatus({"Silent=1", "Lang=en"});
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  // The held properties keep the track record back; the crash event and
  // the dump do not need them.
  EXPECT_TRUE(TrackBodies().empty());
  std::vector<std::string> names = EventNames();
  EXPECT_NE(std::find(names.begin(), names.end(), "downloader_crash"), names.end());
  EXPECT_NE(ReadFile(installer + ".dmp").find("SIGSEGV"), std::string::npos);
}

}  // namespace
