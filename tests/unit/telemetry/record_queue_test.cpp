/*
 * Exercises RecordQueue, which keeps JSON event records in memory up to one hundred, flushes them
 * as a batch and merges a staging file from disk in front of what it has queued. Each test builds
 * a queue whose staging file sits in a temporary directory and whose options set nothing to send
 * to, so Flush fails and the test can see which records are kept. Diagnostics are collected in
 * messages_ and then passed to on_message_, so a test can act in the middle of a failing flush.
 * The last test checks the encoding of the batch body by itself.
 */
#include "telemetry/record_queue.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/analytics_batch_decode.h"
#include "support/temp_dir.h"
#include "telemetry/analytics_batch.h"

namespace {

// Makes a one-field JSON object, the shape that the queue and the staging parser accept as a
// record line.
std::string Rec(const std::string& name) {
  return "{\"event\":\"" + name + "\"}";
}

// Half-open range: Recs("e", 0, 3) gives e0, e1 and e2, and to <= from gives an empty vector.
std::vector<std::string> Recs(const std::string& prefix, int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i < to; ++i)
    out.push_back(Rec(prefix + std::to_string(i)));
  return out;
}

// No collector at all: every flush fails at once.
class RecordQueueTest : public ::testing::Test {
 protected:
  RecordQueueOptions Options() {
    RecordQueueOptions options;
    options.staging_path = dir_.path() + "qel_sensors";
    // Stores each message before forwarding it, so a hook installed after the queue is built still
    // sees later messages; the lambda captures this, so the options must not outlive the fixture.
    options.diagnostic = [this](const std::string& m) {
      messages_.push_back(m);
      if (on_message_)
        on_message_(m);
    };
    return options;
  }
  std::string Staging() const { return ReadFile(dir_.path() + "qel_sensors"); }
  void WriteStaging(const std::string& text) const { WriteFile(dir_.path() + "qel_sensors", text); }

  TempDir dir_;
  std::vector<std::string> messages_;
  std::function<void(const std::string&)> on_message_;
};

// 101 adds against a cap of 100: the oldest record, e0, is dropped and e1..e100 remain in order.
TEST_F(RecordQueueTest, KeepsTheNewestHundred) {
  RecordQueue queue(Options());
  for (const std::string& r : Recs("e", 0, 101))
    queue.Add(r);
  EXPECT_EQ(queue.Records(), Recs("e", 1, 101));
}

// The flush takes all 30 records out, and 80 new ones arrive during its failure message. Putting
// the batch back in front would make 110, so only the newest 20 old records (old10..old29) return,
// ahead of the 80 new ones.
TEST_F(RecordQueueTest, FailedFlushPutsBackOnlyTheNewestThatFit) {
  RecordQueue queue(Options());
  for (const std::string& r : Recs("old", 0, 30))
    queue.Add(r);
  // While the batch is out, 80 more arrive.
  on_message_ = [&queue](const std::string& m) {
    // rfind starting at position 0 can only match at the start of the string, so this is a prefix
    // test on the failure diagnostic.
    if (m.rfind("SensorsAnalytics SDK send failed: ", 0) == 0) {
      for (const std::string& r : Recs("new", 0, 80))
        queue.Add(r);
    }
  };
  EXPECT_FALSE(queue.Flush());
  std::vector<std::string> expected = Recs("old", 10, 30);
  for (const std::string& r : Recs("new", 0, 80))
    expected.push_back(r);
  EXPECT_EQ(queue.Records(), expected);
}

// Only s0, s1 (with its CR stripped) and s2 (with no final newline) are whole records; the plain
// text, {broken}, the blank line, the unterminated object and the array are dropped. Reading the
// staging file empties it, and Shutdown writes the queue back one record per line.
TEST_F(RecordQueueTest, StagingFileIsMergedInFrontKeepingOnlyRecordLines) {
  WriteStaging(Rec("s0") + "\n" + "not a record\n" + "{broken}\n" + "\n" + Rec("s1") + "\r\n" +
               "{\"unterminated\":\n" + "[1,2]\n" + Rec("s2"));
  RecordQueue queue(Options());
  queue.Add(Rec("q0"));
  EXPECT_FALSE(queue.Flush());
  EXPECT_EQ(queue.Records(),
            (std::vector<std::string>{Rec("s0"), Rec("s1"), Rec("s2"), Rec("q0")}));
  EXPECT_EQ(Staging(), "");
  queue.Shutdown();
  EXPECT_EQ(Staging(), Rec("s0") + "\n" + Rec("s1") + "\n" + Rec("s2") + "\n" + Rec("q0") + "\n");
}

// 50 staged plus 90 queued makes 140; the cap of 100 keeps the newest, so staged s40..s49 survive
// in front of all 90 queued records.
TEST_F(RecordQueueTest, StagingMergeKeepsTheNewestThatFit) {
  std::string text;
  for (const std::string& r : Recs("s", 0, 50))
    text += r + "\n";
  WriteStaging(text);
  RecordQueue queue(Options());
  for (const std::string& r : Recs("q", 0, 90))
    queue.Add(r);
  queue.Shutdown();
  std::string expected;
  for (const std::string& r : Recs("s", 40, 50))
    expected += r + "\n";
  for (const std::string& r : Recs("q", 0, 90))
    expected += r + "\n";
  EXPECT_EQ(Staging(), expected);
}

// Binary bytes, 3 MiB of open braces, a 2 MiB object followed by a record, and text with no
// braces: whatever is parsed from each file, the queued record stays last and at most one staged
// record is added.
TEST_F(RecordQueueTest, MalformedStagingFilesLoseNothingQueued) {
  const std::vector<std::string> files = {
      std::string("\0\xff\xfe{\x01}\n\x80", 9),
      std::string(3u << 20, '{'),
      "{" + std::string(2u << 20, 'x') + "}\n" + Rec("after-huge"),
      "no braces at all",
  };
  for (const std::string& file : files) {
    WriteStaging(file);
    RecordQueue queue(Options());
    queue.Add(Rec("mine"));
    EXPECT_FALSE(queue.Flush());
    std::vector<std::string> records = queue.Records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back(), Rec("mine"));
    EXPECT_LE(records.size(), 2u);
  }
}

// With the staging path made a symbolic link, the planted record is not loaded through it and
// Shutdown leaves the link's target unchanged.
TEST_F(RecordQueueTest, StagingLinkIsNeitherReadNorWrittenThrough) {
  std::string target = dir_.path() + "elsewhere";
  WriteFile(target, Rec("planted") + "\n");
  ASSERT_EQ(symlink(target.c_str(), (dir_.path() + "qel_sensors").c_str()), 0);
  RecordQueue queue(Options());
  queue.Add(Rec("mine"));
  EXPECT_FALSE(queue.Flush());
  EXPECT_EQ(queue.Records(), std::vector<std::string>{Rec("mine")});
  queue.Shutdown();
  EXPECT_EQ(ReadFile(target), Rec("planted") + "\n");
}

// The body may hold only unreserved characters plus %, = and &, and it decodes back to the records
// joined as a JSON array. PercentEncode escapes +, /, =, space and bytes above 0x7F as uppercase
// hex.
TEST(AnalyticsBatchTest, BodyDecodesBackToTheJsonArray) {
  std::vector<std::string> records = Recs("batch", 0, 30);
  records.push_back("{\"text\":\"\xC3\xA9 +/= &%\"}");
  std::string body, error;
  ASSERT_TRUE(EncodeBatch(records, &body, &error)) << error;
  EXPECT_EQ(body.find_first_not_of(
                "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~%=&"),
            std::string::npos);
  EXPECT_EQ(DecodeBatchBody(body), JoinRecords(records));
  EXPECT_EQ(JoinRecords({}), "[]");
  EXPECT_EQ(PercentEncode("aZ09-._~+/= \xff"), "aZ09-._~%2B%2F%3D%20%FF");
}

}  // namespace
