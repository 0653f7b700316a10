/*
 * Checks the text builders behind tracking reports: CompactPageEvent shortens a page-event JSON
 * string or rejects it, BuildDependentLists turns per-id dependent records into five list strings,
 * JoinRemark joins texts up to a length limit, and JoinKeys joins counter keys. Each test feeds
 * literal inputs and compares the exact strings produced, including the forms given for empty
 * input.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "telemetry/dependent_lists.h"
#include "telemetry/page_events.h"
#include "telemetry/track_record.h"

namespace {

TEST(PageEvents, CompactFormOrDropped) {
  const std::string valid = R"({"page":"home","event":"click","time":"1700000000","data":"x=1"})";
  // compact is the expected short text, or null when the input must be rejected and the output
  // left as it was.
  struct {
    std::string text;
    const char* compact;  // null: dropped
  } cases[] = {
      {valid, R"({:"home":"click,1700000000,x=1"})"},
      // Markers right after the eighth character, and empty parts.
      {R"(1234567,"event"","time":"","data":")", "{,,"},
      {R"({"page":"home","event":"click","data":"x","time":"1"})", nullptr},  // out of order
      {R"({"page":"home","time":"1","event":"click","data":"x"})", nullptr},  // out of order
      {R"({"page":"home","event":"click","time":"1"})", nullptr},             // no data
      {R"({"page":"home","time":"1","data":"x"})", nullptr},                  // no event
      {R"(,"event","time":"1","data":"x")", nullptr},                         // event at the start
      {R"(123456,"event","time":"1","data":"x")", nullptr},  // event at the seventh
      {R"({"p":"x","event"","data":"","time":")", nullptr},
      {"", nullptr},
  };
  // The cases require the event, time and data markers in that order, with the event marker
  // starting at index 8 or later; empty parts are still accepted.
  for (const auto& c : cases) {
    // A sentinel value, so that a rejected input can be seen to leave the output unchanged.
    std::string compact = "untouched";
    bool kept = CompactPageEvent(c.text, &compact);
    EXPECT_EQ(kept, c.compact != nullptr) << c.text;
    EXPECT_EQ(compact, c.compact ? c.compact : "untouched") << c.text;
  }
}

TEST(PageEvents, LengthLimitIsInclusive) {
  std::string head = R"({"page":"home","event":"click","time":"1","data":")";
  // The padding is the limit minus the head minus 2, the 2 being the closing quote and brace, so
  // the head must be shorter than the limit; one extra character, or data far longer than the
  // limit, is rejected.
  std::string at_limit = head + std::string(kPageEventMaxLength - head.size() - 2, 'd') + "\"}";
  ASSERT_EQ(at_limit.size(), kPageEventMaxLength);
  std::string compact;
  EXPECT_TRUE(CompactPageEvent(at_limit, &compact));
  EXPECT_FALSE(CompactPageEvent(at_limit + " ", &compact));
  EXPECT_FALSE(CompactPageEvent(head + std::string(300, 'd'), &compact));
}

// The std::map yields ids in ascending order, 3 before 20. tasks pairs each id with force as 0 or
// 1, down_time takes times[0..1] and install_time takes times[2..3], and 4294967295 prints
// unsigned.
TEST(DependentLists, EntriesInAscendingIdAndDashesWhenEmpty) {
  std::map<int, DependentRecord> records;
  records[20].force = true;
  records[20].times = {100, 200, 300, 4294967295u};
  records[20].download_error = 0;
  records[20].install_error = -7;
  records[3].download_error = 12;
  records[3].times = {1, 2, 3, 4};
  DependentLists lists = BuildDependentLists(records);
  EXPECT_EQ(lists.tasks, "3,0;20,1");
  EXPECT_EQ(lists.down_time, "3:1,2;20:100,200");
  EXPECT_EQ(lists.down_fail, "3,12;20,0");
  EXPECT_EQ(lists.install_time, "3:3,4;20:300,4294967295");
  EXPECT_EQ(lists.install_fail, "3,0;20,-7");

  // With no records the three other lists are empty strings, while both failure lists become "-".
  DependentLists none = BuildDependentLists({});
  EXPECT_EQ(none.tasks, "");
  EXPECT_EQ(none.down_time, "");
  EXPECT_EQ(none.install_time, "");
  EXPECT_EQ(none.down_fail, "-");
  EXPECT_EQ(none.install_fail, "-");
}

TEST(TrackRecord, RemarkJoiningStopsAfterTheTextThatCrossesTheLimit) {
  // 999 + 1 + 1000 = 2000: still at the limit, so the next text follows.
  std::vector<std::string> texts = {std::string(999, 'a'), std::string(1000, 'b'), "c", "d"};
  EXPECT_EQ(JoinRemark(texts), std::string(999, 'a') + "," + std::string(1000, 'b') + ",c");
  // One text longer than the limit on its own is kept whole.
  EXPECT_EQ(JoinRemark({std::string(2500, 'x'), "y"}), std::string(2500, 'x'));
  EXPECT_EQ(JoinRemark({"a", "b"}), "a,b");
  EXPECT_EQ(JoinRemark({}), "");
}

// Keys come out in ascending order whatever order they are given in, and no keys gives "-".
TEST(TrackRecord, CounterKeysJoinedOrDash) {
  EXPECT_EQ(JoinKeys({}), "-");
  EXPECT_EQ(JoinKeys({{"10.0.0.2", 3}, {"10.0.0.1", 1}}), "10.0.0.1,10.0.0.2");
}

}  // namespace
