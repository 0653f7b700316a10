/*
 * Tests AnalyticsClient. Make builds a client whose queue is staged in a temporary folder, whose
 * diagnostics collect into messages_, and whose clock is fixed at 1234567 ms. Track checks the
 * event name and property keys, drops bad text values with a message, merges super properties and
 * adds library fields. It then queues one JSON record whose keys are written in byte order.
 * IsValidUtf8, which decides which text values are kept, is tested through a table.
 */
#include "telemetry/analytics_client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

class AnalyticsClientTest : public ::testing::Test {
 protected:
  // Each call builds its own client on the same folder and message list.
  std::unique_ptr<AnalyticsClient> Make(const std::string& id = "did-1") {
    AnalyticsClientOptions options;
    options.queue.staging_path = dir_.path() + "qel_sensors";
    options.queue.diagnostic = [this](const std::string& m) { messages_.push_back(m); };
    options.distinct_id = id;
    // The fixed clock supplies the record time whenever the event has no $time property.
    options.now_ms = [] { return int64_t{1234567}; };
    return AnalyticsClient::Create(std::move(options));
  }

  TempDir dir_;
  std::vector<std::string> messages_;
};

// An id of 255 bytes is accepted and 256 is refused. Create returns null and posts one message for
// each refusal.
TEST_F(AnalyticsClientTest, DistinctIdBounds) {
  EXPECT_EQ(Make(""), nullptr);
  EXPECT_EQ(Make(std::string(256, 'a')), nullptr);
  EXPECT_NE(Make(std::string(255, 'a')), nullptr);
  EXPECT_EQ(messages_, (std::vector<std::string>{
                           "The Distinct ID is empty.",
                           "The Distinct ID is too long, max length is 255.",
                       }));
}

// Each refused case must give Track false and exactly one message, and in the end nothing may have
// been queued.
TEST_F(AnalyticsClientTest, RefusedEventsAndKeysGiveTheirMessageAndQueueNothing) {
  struct Case {
    std::string event, key;
    PropertyValue value;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"", "k", std::string("v"), "The Event Name is empty or too long, max length is 100"},
      {std::string(101, 'e'), "k", std::string("v"),
       "The Event Name is empty or too long, max length is 100"},
      {"9lives", "k", std::string("v"), "The Event Name need to be a valid variable name."},
      {"has space", "k", std::string("v"), "The Event Name need to be a valid variable name."},
      {"ok", "", std::string("v"), "The Property Key is empty or too long, max length is 100"},
      {"ok", "a-b", std::string("v"), "The Property Key need to be a valid variable name."},
      {"ok", "$time", std::string("now"), "The property '$time' should be DateTime type."},
      {"ok", "$project", int64_t{1}, "The property '$project' should be String type."},
  };
  auto client = Make();
  for (const Case& c : cases) {
    messages_.clear();
    PropertySet set;
    set.Set(c.key, c.value);
    // The expected message is printed on failure to show which case went wrong.
    EXPECT_FALSE(client->Track(c.event, set)) << c.message;
    EXPECT_EQ(messages_, std::vector<std::string>{c.message});
  }
  EXPECT_EQ(client->queue().Size(), 0u);
  PropertySet fine;
  fine.SetText(std::string(100, 'k'), "v");
  // The name is 99 characters ("$Event_9" is 8, plus 91) and the key is exactly 100. So a leading
  // $ and the length limits at their edge are accepted.
  EXPECT_TRUE(client->Track("$Event_9" + std::string(91, 'x'), fine));
}

// Beyond well-formed UTF-8, control bytes count as invalid, tab, line feed and carriage return
// excepted: NUL, ESC and DEL are refused. Overlong forms, surrogates and code points above
// U+10FFFF are refused too.
TEST(Utf8Test, Table) {
  struct Case {
    std::string text;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"", true},
      {"plain ascii ~", true},
      {"tab\tlf\ncr\r", true},
      {"\xC3\xA9t\xC3\xA9", true},  // é
      {"\xE2\x82\xAC", true},       // €
      {"\xF0\x9F\x98\x80", true},   // emoji
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
      {"\xED\x9F\xBF", true},       // U+D7FF
      {"\xE9", false},              // Latin-1 é alone
      {"caf\xE9 x", false},
      {"\xC0\xAF", false},          // overlong "/"
      {"\xE0\x80\xAF", false},      // overlong
      {"\xF0\x80\x80\xAF", false},  // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\xE2\x82", false},              // cut short
      {"\x80", false},                  // lone continuation
      {std::string("a\0b", 3), false},  // control bytes
      {"\x1b[0m", false},
      {"\x7f", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsValidUtf8(c.text), c.valid) << testing::PrintToString(c.text);
}

// Bad values are dropped one by one while the event is still queued. 8192 bytes is the longest
// text kept, so "long" at 8193 goes and "edge" at 8192 stays.
TEST_F(AnalyticsClientTest, BadTextValuesAreLeftOutAndTheEventStillGoes) {
  auto client = Make();
  PropertySet set;
  set.SetText("latin", "caf\xE9");
  set.SetText("long", std::string(8193, 'x'));
  set.SetText("edge", std::string(8192, 'y'));
  set.SetTextList("list", {"ok", "\xE9"});
  set.SetText("kept", "yes");
  ASSERT_TRUE(client->Track("ev", set));
  // The messages come in key byte order (latin, list, long), not in the order the values were set.
  ASSERT_EQ(messages_.size(), 3u);
  EXPECT_EQ(messages_[0].rfind("String property 'latin' is not valid UTF-8 string, value: caf", 0),
            0u);
  EXPECT_EQ(messages_[1].rfind("String property 'list' is not valid UTF-8 string, value: ", 0), 0u);
  EXPECT_EQ(messages_[2].rfind("String property 'long' is too long, value: xxx", 0), 0u);
  // Records() returns each queued record as JSON text.
  std::string record = client->queue().Records().at(0);
  for (const char* gone : {"\"latin\"", "\"long\"", "\"list\""})
    EXPECT_EQ(record.find(gone), std::string::npos) << gone;
  EXPECT_NE(record.find("\"edge\":\"yyy"), std::string::npos);
  EXPECT_NE(record.find("\"kept\":\"yes\""), std::string::npos);
}

// The event's own "both" overrides the super property. $time becomes the top-level "time" in
// milliseconds: 1700000000 s and 250 ms give 1700000000250. $project moves to a top-level
// "project" and leaves the properties.
TEST_F(AnalyticsClientTest, RecordLayoutWithSuperPropertiesTimeAndProject) {
  auto client = Make();
  PropertySet super;
  super.SetText("shared", "super");
  super.SetText("both", "super");
  client->RegisterSuperProperties(super);
  PropertySet own;
  own.SetText("both", "event");
  own.SetDateTime("$time", AnalyticsTime{1700000000, 250});
  own.SetText("$project", "proj");
  ASSERT_TRUE(client->Track("ev", own));
  ASSERT_TRUE(client->Track("plain", PropertySet()));
  std::vector<std::string> records = client->queue().Records();
  ASSERT_EQ(records.size(), 2u);
  // $lib and $lib_version are added to the properties, and every level lists its keys in byte
  // order.
  EXPECT_EQ(records[0],
            "{\"distinct_id\":\"did-1\",\"event\":\"ev\",\"lib\":{\"$lib\":\"cpp\","
            "\"$lib_method\":\"code\",\"$lib_version\":\"0.8\"},\"project\":\"proj\","
            "\"properties\":{\"$lib\":\"cpp\",\"$lib_version\":\"0.8\",\"both\":\"event\","
            "\"shared\":\"super\"},\"time\":1700000000250,\"type\":\"track\"}");
  // Without $time the fixed clock value 1234567 is used, and without $project there is no
  // "project" key.
  EXPECT_EQ(records[1],
            "{\"distinct_id\":\"did-1\",\"event\":\"plain\",\"lib\":{\"$lib\":\"cpp\","
            "\"$lib_method\":\"code\",\"$lib_version\":\"0.8\"},"
            "\"properties\":{\"$lib\":\"cpp\",\"$lib_version\":\"0.8\",\"both\":\"super\","
            "\"shared\":\"super\"},\"time\":1234567,\"type\":\"track\"}");
}

}  // namespace
