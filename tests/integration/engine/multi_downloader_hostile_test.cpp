// Servers that cut every answer short: the ranges are tried again with
// growing pauses, an attempt without progress ends, repeated failures are
// logged with their count, and every byte stays counted and covered.
#include <functional>
#include <map>
#include <regex>
#include <utility>

#include "engine/download_status.h"
#include "engine/failure_repeats.h"
#include "engine/resume_record.h"
#include "engine_world.h"

namespace ns_Drav {
namespace {

class MultiDownloaderHostile : public EngineWorldTest {
 protected:
  // The first GET the world answered that `which` picks.
  WorldRequest FindGet(const std::function<bool(const WorldRequest&)>& which) const {
    std::vector<WorldRequest> gets = Gets();
    auto found = std::find_if(gets.begin(), gets.end(), which);
    EXPECT_NE(found, gets.end());
    return found == gets.end() ? WorldRequest{} : *found;
  }
  // Expects the resume record of the canceled download to hold the range
  // that `request` asked for, from its `skip`th byte on.
  void ExpectInRecord(const WorldRequest& request, int64_t skip, int64_t size) const {
    long long first = 0, last = 0;
    ASSERT_EQ(sscanf(request.range.c_str(), "bytes=%lld-%lld", &first, &last), 2);
    std::map<int64_t, int64_t> record;
    ASSERT_TRUE(ReadResumeRecord(PlatformFileCalls(), Target() + ".~P2S", size, false, &record));
    auto entry = record.find(first + skip);
    ASSERT_NE(entry, record.end()) << request.range << " is not in the record";
    EXPECT_EQ(entry->second, last);
  }
  static int Count(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
      ++count;
    return count;
  }
  // Drops every answer after `after` bytes, the next `times` answers only
  // when times > 0; rules apply in the order they were added.
  void Drop(int after, int times = -1) {
    Fault(R"("fault": "drop", "after": )" + std::to_string(after) + R"(, "times": )" +
          std::to_string(times));
  }
};

TEST_F(MultiDownloaderHostile, AnswersCutShortEndEachAttemptAndAreLoggedWithTheirCount) {
  world_.MakeFile(name_, 4 * 1024 * 1024, 61);
  Drop(4096);  // a few KiB per request: no real progress
  CMultiDownloader downloader(context_);
  downloader.SetDownloadConfig(WeakNetworkConfig(4, 4, context_.timing));
  downloader.SetServerMd5(std::string(32, 'A'));
  downloader.SetObserver(&events_);
  ASSERT_TRUE(downloader.Download(7, world_.HttpUrl("/files/" + name_), dir_.path()));
  // An engine that takes each 4 KiB for progress asks for ever.
  ASSERT_TRUE(WaitUntil([&] { return downloader.finished() || Gets().size() > 2000; }));
  ASSERT_TRUE(downloader.finished()) << Gets().size() << " requests and no end";
  downloader.Wait();

  EXPECT_EQ(downloader.status(), kStatusOtherError);  // libcurl's partial file
  std::vector<int> ends;
  for (const DownloadEvent& event : events_.Of(kEventAttemptEnd))
    ends.push_back(event.status);
  EXPECT_EQ(ends, std::vector<int>(10, kStatusOtherError));
  // Each attempt: its four ranges, and a restart per failure up to the
  // error limit of 20.
  EXPECT_LE(Gets().size(), 10u * (4 + 20));
  std::string log = NewLog();
  EXPECT_EQ(Count(log, "too many errors without progress (cnt=20 >= 20), break."), 10);
  // 200 to 240 failures (20 handled per attempt, and those of the four
  // ranges still under way): the first 32 in full, the 64th and the 128th.
  int failures = Count(log, "], failed! range(");
  EXPECT_EQ(failures, FailureRepeats::kLoggedInFull + 2);
  EXPECT_NE(log.find("saved=[4096], speed=["), std::string::npos);
  EXPECT_NE(log.find(" B/s]. (repeated 128 times)"), std::string::npos);
  EXPECT_LE(Count(log, "multi, failed, redownload range("), failures);
  EXPECT_LE(Count(log, "curl_easy_perform failed! err=[18]"), failures);
}

TEST_F(MultiDownloaderHostile, ARangeThatKeepsFailingWaitsLongerEachTimeUntilItProgresses) {
  const int64_t size = 1024 * 1024;
  std::string md5 = world_.MakeFile(name_, size, 62);
  Drop(4096, 4);
  Drop(200000, 1);  // real progress: the pauses start over
  Drop(4096, 3);
  CMultiDownloader downloader(context_);
  downloader.SetDownloadConfig(WeakNetworkConfig(1, 1, context_.timing));
  downloader.SetServerMd5(md5);
  ASSERT_EQ(Run(downloader, world_.HttpUrl("/files/" + name_)), kStatusSuccess);
  EXPECT_EQ(ReadFile(Target()), ReadFile(Source()));
  EXPECT_EQ(Gets().size(), 4u + 1 + 3 + 1);

  // The first try in a row without progress waits 10 ms unlogged; the
  // pauses then double up to 40 ms (ShortTiming).
  std::vector<std::pair<int, int>> pauses;
  std::string log = NewLog();
  std::regex line(R"(failed (\d+) times in a row without progress, next try in (\d+) ms\.)");
  for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator();
       ++it) {
    pauses.emplace_back(std::stoi((*it)[1]), std::stoi((*it)[2]));
  }
  EXPECT_EQ(pauses,
            (std::vector<std::pair<int, int>>{{2, 20}, {3, 40}, {4, 40}, {2, 20}, {3, 40}}));
  // A handful of failures is logged in full, without a count.
  EXPECT_EQ(Count(log, "], failed! range("), 8);
  EXPECT_EQ(log.find("(repeated "), std::string::npos);
}

TEST_F(MultiDownloaderHostile, ARangeInItsPauseStaysInTheRecordAndACancelEndsThePause) {
  const int64_t size = 4 * 1024 * 1024;
  std::string md5 = world_.MakeFile(name_, size, 63);
  Drop(4096, 1);
  Slow(1024 * 1024);  // the slices that start later are still running at the cancel
  context_.timing.restartPauseMs = 600000;  // ten minutes: only the cancel ends it
  context_.timing.restartPauseMaxMs = 600000;
  {
    // Four slices over two connections: while one range waits, the other
    // ends and the monitor starts a waiting slice.
    CMultiDownloader downloader(context_);
    downloader.SetDownloadConfig(WeakNetworkConfig(4, 2, context_.timing));
    downloader.SetServerMd5(md5);
    downloader.SetObserver(&events_);
    ASSERT_TRUE(downloader.Download(7, world_.HttpUrl("/files/" + name_), dir_.path()));
    ASSERT_TRUE(
        WaitUntil([&] { return NewLog().find("start pending segment") != std::string::npos; }));
    downloader.Cancel();
    ASSERT_TRUE(WaitUntil([&] { return downloader.finished(); })) << "the pause held the cancel";
    EXPECT_EQ(downloader.status(), kStatusCanceled);
  }
  // The cut range goes on from its 4096th byte, after the cancel too.
  ExpectInRecord(FindGet([](const WorldRequest& r) { return r.sent == 4096; }), 4096, size);

  world_.Clear(name_);
  CMultiDownloader resumed(context_);
  resumed.SetServerMd5(md5);
  ASSERT_EQ(Run(resumed, world_.HttpUrl("/files/" + name_)), kStatusSuccess);
  EXPECT_EQ(ReadFile(Target()), ReadFile(Source()));
}

TEST_F(MultiDownloaderHostile, AFailedRangeThatIsNotRestartedStaysInTheRecord) {
  const int64_t size = 8 * 1024 * 1024;
  std::string md5 = world_.MakeFile(name_, size, 64);
  // The first range gets 416: no range is started again in this attempt.
  Fault(R"("fault": "status_416", "times": 1)");
  Slow(512 * 1024);
  {
    CMultiDownloader downloader(context_);
    downloader.SetDownloadConfig(WeakNetworkConfig(8, 4, context_.timing));
    downloader.SetServerMd5(md5);
    downloader.SetObserver(&events_);
    ASSERT_TRUE(downloader.Download(7, world_.HttpUrl("/files/" + name_), dir_.path()));
    ASSERT_TRUE(WaitUntil([&] {
      std::vector<WorldRequest> gets = Gets();
      return std::any_of(gets.begin(), gets.end(),
                         [](const WorldRequest& r) { return r.status == 416; });
    }));
    ASSERT_TRUE(WaitUntil([&] { return downloader.GetProgress().downloaded >= 1024 * 1024; }));
    downloader.Cancel();
    downloader.Wait();
    EXPECT_EQ(downloader.status(), kStatusCanceled);
  }
  ExpectInRecord(FindGet([](const WorldRequest& r) { return r.status == 416; }), 0, size);
}

}  // namespace
}  // namespace ns_Drav
