// The platform tracker against the test world's service: what the service
// receives, and the copies left in the private folder.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/service_world.h"
#include "support/temp_dir.h"
#include "support/world.h"
#include "telemetry/platform_tracker.h"

namespace {

using Members = std::vector<std::pair<std::string, std::string>>;

// This is the starting value of now_ and the zero point the fake clock counts local time from.
// Records carry it as qelstart.
constexpr int64_t kStart = 1767254400;  // 2026-01-01 08:00:00 in UTC+8
// Tracks compares paths exactly against this, so requests to any other path are left out.
const char* const kTrackPath = "/rest/v2/downloader/track";
// The sign goes out both as the client_sign and qeltrackid members and, percent-encoded, in the
// query string.
const char* const kSign = "{0A1B2C3D-0000-4000-8000-00000000000EG}";

// The members of a record in order; a number shows as "#" and its value.
Members ParseMembers(const std::string& body);
// Returns the first member with the name, or "<missing>" when none has it.
std::string Member(const Members& members, const std::string& name);

// Each of `expected` has its value in `members`.
void ExpectValues(const Members& members, const Members& expected) {
  for (const auto& [name, value] : expected)
    EXPECT_EQ(Member(members, name), value) << name;
}

// Anything but a JSON object yields an empty list. Strings keep their text, numbers become "#"
// plus their int value, and any other type becomes "?". The order is the body's, so tests can
// compare member order exactly.
Members ParseMembers(const std::string& body) {
  Members members;
  cJSON* root = cJSON_Parse(body.c_str());
  if (!cJSON_IsObject(root)) {
    cJSON_Delete(root);
    return members;
  }
  for (cJSON* item = root->child; item; item = item->next) {
    std::string value = cJSON_IsString(item)   ? std::string(item->valuestring)
                        : cJSON_IsNumber(item) ? "#" + std::to_string(item->valueint)
                                               : "?";
    members.emplace_back(item->string, value);
  }
  cJSON_Delete(root);
  return members;
}

std::string Member(const Members& members, const std::string& name) {
  for (const auto& [key, value] : members) {
    if (key == name)
      return value;
  }
  return "<missing>";
}

// Loads the service world and the test world. It gives each tracker a fake clock, fixed machine
// facts and its own copy folder.
class TrackWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(service_.Load(WorldFileName(""), &error)) << error;
    ASSERT_TRUE(world_.Load(&error)) << error;
    // Clearing the journal after loading means Tracks sees only this test's requests.
    service_.Clear();
  }
  void TearDown() override { service_.Clear(); }

  TrackerOptions Options() {
    TrackerOptions options;
    options.base_address = service_.Url("/");
    options.tls.caBundle = world_.ca();
    options.own_version = "1.2.3.4";
    options.own_exe_name = "qel_setup_10819(1).bin";
    options.copy_folder = copies_.path();
    // The fake clock takes its seconds from now_ and builds the local fields from the offset past
    // kStart. For example, now_ = kStart + 42 gives tm_hour 8, tm_min 0 and tm_sec 42, which the
    // copy name then shows as 080042. tm_year counts years since 1900.
    options.clock = [this] {
      TrackTime time;
      time.seconds = now_;
      int64_t local = now_ - kStart;  // seconds after 08:00:00
      time.local.tm_year = 126;
      time.local.tm_mday = 1;
      time.local.tm_hour = 8 + static_cast<int>(local / 3600);
      time.local.tm_min = static_cast<int>(local / 60 % 60);
      time.local.tm_sec = static_cast<int>(local % 60);
      return time;
    };
    options.facts.os_version = "6.1.0";
    options.facts.is_64bit = true;
    options.facts.browser_version = "11.0.9600";
    // Records show this offset in hours, "8", and privacy mode sends "0" instead.
    options.facts.utc_offset_seconds = 8 * 3600;
    // Records show this value in decimal, as syslcid 2052.
    options.facts.system_lcid = 0x0804;
    options.facts.screen_size = "1920*1080";
    return options;
  }

  // A tracker ready to send one plain record of product 10819.
  std::unique_ptr<PlatformTracker> Ready(bool fork = false) {
    // Product 10819 and the client sign are set before enabling. fork = true makes a send go out
    // as one record per dependent.
    auto tracker = std::make_unique<PlatformTracker>(Options());
    tracker->SetTrackProperty("product_id", "10819");
    tracker->SetTrackProperty("client_sign", kSign);
    tracker->SetEnabled(true, fork);
    return tracker;
  }

  std::vector<ServiceRequest> Tracks() const {
    std::vector<ServiceRequest> tracks;
    // Requests come back in the order the service received them.
    for (ServiceRequest& r : service_.Journal()) {
      if (r.path == kTrackPath)
        tracks.push_back(std::move(r));
    }
    return tracks;
  }

  // The members of the one record received; empty when there was not one.
  Members OnlyRecord() const {
    std::vector<ServiceRequest> tracks = Tracks();
    // The EXPECT records a failure when there is not exactly one, while callers still get an empty
    // list to look in.
    EXPECT_EQ(tracks.size(), 1u);
    return tracks.size() == 1 ? ParseMembers(tracks[0].body) : Members();
  }

  std::vector<std::string> Copies() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(copies_.path()))
      names.push_back(entry.path().filename().string());
    // Sorting makes the comparisons independent of directory order. Names sort as text, so
    // "QEL_40" comes before "QEL_5".
    std::sort(names.begin(), names.end());
    return names;
  }

  ServiceWorld service_;
  TestWorld world_;
  TempDir copies_;
  // Set by tests and read through the clock lambda. Being atomic lets a read from another thread
  // see a whole value.
  std::atomic<int64_t> now_{kStart};
};

TEST_F(TrackWorld, RecordMembersInOrderWithTheirValues) {
  auto tracker = Ready();
  tracker->SetTrackProperty("channel", "web");
  tracker->SetTrackPropertyInt("closetype", 1);
  tracker->SetTrackPropertyInt("downstatus", 2);
  tracker->SetTrackPropertyInt("downcode", 7);
  tracker->SetTrackPropertyInt("installstatus", 3);
  tracker->SetTrackPropertyInt64("packagesize", 5000000000LL);
  // -1 stored as an int property comes out as 4294967295, its unsigned 32-bit form.
  tracker->SetTrackPropertyInt("retrytips", -1);
  tracker->CountHost("10.0.0.2");
  tracker->CountHost("10.0.0.1");
  tracker->CountHost("10.0.0.2");
  tracker->CountUrl("http://cdn.example/a.bin");
  tracker->AddExtraInfo("k", "v", true);
  tracker->AddExtraInfo("n", "5", false);
  // The repeated "k" shows once in remark1. The flag decides the form: true gives the quoted "v",
  // false gives the bare 5.
  tracker->AddExtraInfo("k", "v", true);
  tracker->AddPageEvent(R"({"page":"home","event":"click","time":"17","data":"x"})");
  tracker->SetDependentForce(30, true);
  tracker->SetDependentTimes(30, {1, 2, 3, 4});
  tracker->SetDependentDownloadError(12, 5);
  // Dependents come out in ascending id with "id,value" pairs joined by ";". A dependent with
  // nothing set shows 0s, so 12 has force 0 and no times, and 30 has no failures.
  tracker->SetDependentInstallError(12, 1);
  tracker->ClearFirstInstall();
  // Forty-two seconds after the start, which gives qelend and qelclose 1767254442 and the copy
  // name its "080042".
  now_ = kStart + 42;
  tracker->SendTrackEvent(false);

  std::vector<ServiceRequest> tracks = Tracks();
  ASSERT_EQ(tracks.size(), 1u);
  const ServiceRequest& r = tracks[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.version, "HTTP/1.0");
  // The sign's braces are percent-encoded as %7B and %7D.
  EXPECT_EQ(r.query, "client_sign=%7B0A1B2C3D-0000-4000-8000-00000000000EG%7D");
  EXPECT_EQ(r.Header("Content-Type"), "application/json");
  // Order is checked exactly: fixed members first, then the properties in name order, then machine
  // facts, states, dependents, crash fields and remarks. The table pins downstate and
  // installstate, which the tracker works out from the status codes.
  Members expected = {
      {"product_id", "10819"},
      {"qelver", "204"},
      {"qelversion", "1.2.3.4"},
      {"qelnamepid", "108191"},
      {"channel", "web"},
      {"client_sign", kSign},
      {"closetype", "1"},
      {"downcode", "7"},
      {"downstatus", "2"},
      {"installstatus", "3"},
      {"packagesize", "5000000000"},
      {"retrytips", "4294967295"},
      {"winver", "6.1.0"},
      {"winbits", "64"},
      {"auto_install", "0"},
      {"iever", "11.0.9600"},
      {"qelstart", "1767254400"},
      {"qelend", "1767254442"},
      {"downstate", "1007"},
      {"installstate", "2000"},
      {"cdniplist", "10.0.0.1,10.0.0.2"},
      {"cdnurllist", "http://cdn.example/a.bin"},
      {"bindtasks", "12,0;30,1"},
      {"binddownfail", "12,5;30,0"},
      {"bindinstallfail", "12,1;30,0"},
      {"binddowntime", "12:0,0;30:1,2"},
      {"bindinstalltime", "12:0,0;30:3,4"},
      {"crash", "0"},
      {"crashcode", "0"},
      {"crashattr", "0x00000000"},
      {"crashoffset", "0"},
      {"crashfilename", "-"},
      {"crashsection", "-"},
      {"timezone", "8"},
      {"syslcid", "2052"},
      {"srceensize", "1920*1080"},
      {"qelclose", "1767254442"},
      {"remark1", R"({"k":"v"},{"n":5})"},
      {"remark2", R"({:"home":"click,17,x"})"},
      {"remark3", ""},
      {"qeltrackid", kSign},
      {"is_first_install", "#0"},
  };
  EXPECT_EQ(ParseMembers(r.body), expected) << r.body;

  // Exactly one copy is written, named from the product id and the fake clock's local time. It
  // holds the sent body byte for byte.
  ASSERT_EQ(Copies(), std::vector<std::string>{"QEL_10819_T20260101080042.json"});
  EXPECT_EQ(ReadFile(copies_.path() + "QEL_10819_T20260101080042.json"), r.body);
}

// In privacy mode the machine facts go out as "unknown" or 0 and auto_install as 2. Close type 13
// sends downstatus 0 and downstate 1013 although downstatus 2 was set. Without ClearFirstInstall,
// is_first_install stays the number 1.
TEST_F(TrackWorld, PrivacyModeHidesTheMachineAndCountsACloseAsStopped) {
  auto tracker = Ready();
  tracker->SetTrackPropertyInt("closetype", 13);
  tracker->SetTrackPropertyInt("downstatus", 2);
  tracker->SetTrackPropertyInt("downcode", 7);
  tracker->SendTrackEvent(true);

  ExpectValues(OnlyRecord(), {{"winver", "unknown"},
                              {"winbits", "0"},
                              {"auto_install", "2"},
                              {"timezone", "0"},
                              {"syslcid", "0"},
                              {"downstatus", "0"},
                              {"downstate", "1013"},
                              {"is_first_install", "#1"}});
}

TEST_F(TrackWorld, APropertyNamedLikeAFixedMemberWins) {
  auto tracker = Ready();
  // A property named like a fixed member replaces that member's value in place.
  tracker->SetTrackProperty("winver", "custom");
  tracker->SetTrackProperty("qelver", "9");
  tracker->SendTrackEvent(false);

  Members members = OnlyRecord();
  EXPECT_EQ(Member(members, "winver"), "custom");
  // The fixed qelver comes before the properties.
  EXPECT_EQ(Member(members, "qelver"), "204");
  int winvers = 0;
  for (const auto& member : members)
    winvers += member.first == "winver";
  // The replaced member appears once, not beside a second fixed "winver".
  EXPECT_EQ(winvers, 1);
}

// One tracker lacks a client sign and another is never enabled, so neither may send or write a
// copy. The counts of one below show that only the ready tracker did.
TEST_F(TrackWorld, NothingSentWithoutClientSignOrBeforeEnabled) {
  PlatformTracker unsigned_tracker(Options());
  unsigned_tracker.SetTrackProperty("product_id", "10819");
  unsigned_tracker.SetEnabled(true, false);
  unsigned_tracker.SendTrackEvent(false);
  // TrySendTrackEvent returns true here although nothing goes out. The call was not refused, even
  // though no record was sent.
  EXPECT_TRUE(unsigned_tracker.TrySendTrackEvent(false));

  PlatformTracker disabled(Options());
  disabled.SetTrackProperty("client_sign", kSign);
  disabled.SendTrackEvent(false);

  // A request that did arrive shows the journal works.
  auto tracker = Ready();
  tracker->SendTrackEvent(false);
  EXPECT_EQ(Tracks().size(), 1u);
  EXPECT_EQ(Copies().size(), 1u);
}

// Dependents were set in the order 40, 5, 7, but records go out as 5, 7, 40. Each carries its own
// id as product_id, qelnamepid and startupproduct, with an empty bindtasks and "-" for both fail
// lists.
TEST_F(TrackWorld, ForkReportingSendsOneRecordPerDependentInAscendingId) {
  auto tracker = Ready(true);
  tracker->SetDependentMd5List(40, "AAA");
  tracker->SetDependentDownloadError(40, 7);
  tracker->SetDependentMd5List(5, "BBB");
  tracker->SetDependentInstallError(5, 5);
  tracker->SetDependentForce(7, true);
  tracker->SendTrackEvent(false);

  std::vector<ServiceRequest> tracks = Tracks();
  ASSERT_EQ(tracks.size(), 3u);
  struct {
    const char* id;
    const char* md5;
    const char* downstate;
    const char* installstate;
  } expected[] = {
      {"5", "BBB", "1000", "2002"}, {"7", "", "1000", "2000"}, {"40", "AAA", "1007", "2000"}};
  for (size_t i = 0; i < 3; ++i) {
    Members members = ParseMembers(tracks[i].body);
    EXPECT_EQ(Member(members, "product_id"), expected[i].id);
    EXPECT_EQ(Member(members, "qelnamepid"), expected[i].id);
    EXPECT_EQ(Member(members, "startupproduct"), expected[i].id);
    EXPECT_EQ(Member(members, "serverxmlmd5"), expected[i].md5);
    EXPECT_EQ(Member(members, "downstate"), expected[i].downstate);
    EXPECT_EQ(Member(members, "installstate"), expected[i].installstate);
    EXPECT_EQ(Member(members, "bindtasks"), "");
    EXPECT_EQ(Member(members, "binddownfail"), "-");
    EXPECT_EQ(Member(members, "bindinstallfail"), "-");
    EXPECT_EQ(tracks[i].query, "client_sign=%7B0A1B2C3D-0000-4000-8000-00000000000EG%7D");
  }
  std::vector<std::string> names = {"QEL_40_T20260101080000.json", "QEL_5_T20260101080000.json",
                                    "QEL_7_T20260101080000.json"};
  EXPECT_EQ(Copies(), names);
  // Names sort as text, so names[0] is dependent 40's copy, which matches the third record sent.
  EXPECT_EQ(ReadFile(copies_.path() + names[0]), tracks[2].body);
}

// The first two sends share one second. The second record differs by selectlang but must not
// replace the first copy. A link planted at the next second's name must be left untouched, so the
// third send writes no copy through it.
TEST_F(TrackWorld, CopyIsWrittenOnceAndNeverThroughALink) {
  auto tracker = Ready();
  tracker->SetTrackProperty("selectlang", "first");
  tracker->SendTrackEvent(false);
  tracker->SetTrackProperty("selectlang", "second");
  tracker->SendTrackEvent(false);  // the same second: the same name

  // A link planted at the next second's name.
  TempDir elsewhere;
  std::string victim = elsewhere.path() + "victim";
  WriteFile(victim, "keep");
  std::string planted = copies_.path() + "QEL_10819_T20260101080001.json";
  ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0);
  now_ = kStart + 1;
  tracker->SendTrackEvent(false);

  std::vector<ServiceRequest> tracks = Tracks();
  ASSERT_EQ(tracks.size(), 3u);
  EXPECT_EQ(ReadFile(copies_.path() + "QEL_10819_T20260101080000.json"), tracks[0].body);
  EXPECT_NE(tracks[0].body, tracks[1].body);
  EXPECT_TRUE(std::filesystem::is_symlink(planted));
  EXPECT_EQ(ReadFile(victim), "keep");
  // The two entries are the first copy and the planted link itself.
  EXPECT_EQ(Copies().size(), 2u);
}

// A recorded crash changes close type 1 to 5 and gives downstate 1016. The code shows as decimal
// 3221225477, the address as eight hex digits in crashattr, and offset 0x234 as 564.
TEST_F(TrackWorld, CrashRecordFromTheCrashHandler) {
  auto tracker = Ready();
  tracker->SetTrackPropertyInt("closetype", 1);
  tracker->SetTrackPropertyInt("downstatus", 1);
  CrashRecord crash;
  crash.crash = 1;
  crash.code = 0xC0000005;
  crash.address = 0x401234;
  crash.offset = 0x234;
  crash.module = "/opt/qel/setup";
  crash.section = ".text";
  // The crash must be recorded before the send, or the record would carry the zero crash defaults.
  ASSERT_TRUE(tracker->TryRecordCrash(crash));
  ASSERT_TRUE(tracker->TrySendTrackEvent(false));

  ExpectValues(OnlyRecord(), {{"closetype", "5"},
                              {"downstate", "1016"},
                              {"crash", "1"},
                              {"crashcode", "3221225477"},
                              {"crashattr", "0x00401234"},
                              {"crashoffset", "564"},
                              {"crashfilename", "/opt/qel/setup"},
                              {"crashsection", ".text"}});
}

// Both Try calls return false instead of waiting while the properties lock is held, whether by
// this thread or another. Once it is released they succeed, and the crash reaches the record.
TEST_F(TrackWorld, CrashStepsDoNotWaitWhileThePropertiesAreHeld) {
  auto tracker = Ready();
  CrashRecord crash;
  crash.crash = 1;
  // Held by this very thread, as when a fault strikes inside a setter.
  bool tried_inside = true;
  tracker->RunWithPropertiesLocked(
      [&] { tried_inside = tracker->TryRecordCrash(crash) || tracker->TrySendTrackEvent(false); });
  EXPECT_FALSE(tried_inside);

  // Held by another thread until this one has tried.
  std::mutex lock;
  std::condition_variable changed;
  bool held = false, tried = false;
  // The holder keeps the lock until this thread sets tried. The condition variable makes both
  // attempts happen while the lock is surely held.
  std::thread holder([&] {
    tracker->RunWithPropertiesLocked([&] {
      std::unique_lock<std::mutex> hold(lock);
      held = true;
      changed.notify_all();
      changed.wait(hold, [&] { return tried; });
    });
  });
  {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return held; });
  }
  EXPECT_FALSE(tracker->TrySendTrackEvent(false));
  EXPECT_FALSE(tracker->TryRecordCrash(crash));
  {
    std::lock_guard<std::mutex> hold(lock);
    tried = true;
  }
  changed.notify_all();
  holder.join();
  // Nothing was sent while the lock was held.
  EXPECT_TRUE(Tracks().empty());

  EXPECT_TRUE(tracker->TryRecordCrash(crash));
  EXPECT_TRUE(tracker->TrySendTrackEvent(false));
  std::vector<ServiceRequest> tracks = Tracks();
  ASSERT_EQ(tracks.size(), 1u);
  EXPECT_EQ(Member(ParseMembers(tracks[0].body), "crash"), "1");
}

TEST_F(TrackWorld, ListsKeepTheirLimits) {
  auto tracker = Ready();
  std::string expected;
  // Indices 0 to 100 add 101 events, and only the first 100 are kept. Each event text here is not
  // valid JSON and shows as "{," then its time and ",". The later event with 300-character data
  // lies past the limit as well.
  for (int i = 0; i <= 100; ++i) {
    std::string n = std::to_string(i);
    tracker->AddPageEvent(R"(1234567,"event"","time":")" + n + R"(","data":")");
    if (i < 100)
      expected += (i ? "," : "") + std::string("{,") + n + ",";
  }
  tracker->AddPageEvent(R"({"page":"home","event":"x","time":"1","data":")" +
                        std::string(300, 'd') + "\"}");
  tracker->SendTrackEvent(false);

  EXPECT_EQ(Member(OnlyRecord(), "remark2"), expected);
}

// Feeding from several threads while records go out: every value counted
// arrives in the last record.
TEST_F(TrackWorld, SettersOnOtherThreadsWhileSending) {
  // Three feeders each count 50 distinct hosts, giving 150 hosts and 149 commas. Each feeder's
  // last force value is for i = 49, which is odd, so every dependent shows 0.
  auto tracker = Ready();
  std::vector<std::thread> feeders;
  for (int t = 0; t < 3; ++t) {
    feeders.emplace_back([&tracker, t] {
      for (int i = 0; i < 50; ++i) {
        tracker->CountHost("10.0." + std::to_string(t) + "." + std::to_string(i));
        tracker->SetTrackPropertyInt("feeder" + std::to_string(t), i);
        tracker->SetDependentForce(t, i % 2 == 0);
        tracker->AddExtraInfo("t" + std::to_string(t), std::to_string(i), false);
      }
    });
  }
  // This first send runs while the feeders are still going. Only the second record, sent after
  // every join, is checked.
  tracker->SendTrackEvent(false);
  for (std::thread& feeder : feeders)
    feeder.join();
  tracker->SendTrackEvent(false);

  std::vector<ServiceRequest> tracks = Tracks();
  ASSERT_EQ(tracks.size(), 2u);
  Members last = ParseMembers(tracks[1].body);
  std::string hosts = Member(last, "cdniplist");
  EXPECT_EQ(std::count(hosts.begin(), hosts.end(), ','), 149) << hosts;
  EXPECT_EQ(Member(last, "feeder2"), "49");
  EXPECT_EQ(Member(last, "bindtasks"), "0,0;1,0;2,0");
}

}  // namespace
