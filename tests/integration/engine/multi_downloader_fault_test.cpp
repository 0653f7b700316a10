// Whole downloads through the faults of the test world's CDN.
#include "engine/download_status.h"
#include "engine_world.h"

namespace ns_Drav {
namespace {

class MultiDownloaderFault : public EngineWorldTest {
 protected:
  // The file over four connections, whole and in one attempt.
  void FetchInOneAttempt(const std::string& md5) {
    CMultiDownloader downloader(context_);
    downloader.SetDownloadConfig(WeakNetworkConfig(4, 4, context_.timing));
    downloader.SetServerMd5(md5);
    ASSERT_EQ(Run(downloader, world_.HttpUrl("/files/" + name_)), kStatusSuccess);
    EXPECT_EQ(ReadFile(Target()), ReadFile(Source()));
    EXPECT_EQ(AttemptEnds(), (std::vector<int>{kStatusSuccess}));
  }
  // The attempt numbers that began, and each attempt's end status.
  std::vector<int> AttemptEnds() {
    std::vector<int> ends;
    for (const DownloadEvent& event : events_.Of(kEventAttemptEnd))
      ends.push_back(event.status);
    return ends;
  }
};

// Connects by name and reports a size per probe: `first` for the first
// probe, `again` for the re-probe that clears the cache.
class ResizingResolver : public IHostResolver {
 public:
  ResizingResolver(int64_t first, int64_t again) : first_(first), again_(again) {}
  bool InitHost(const std::string&, bool clearCache, HostInit* result) override {
    result->urlSize = clearCache ? again_ : first_;
    result->cacheCleared = clearCache;
    return false;
  }
  std::string PickHostIp() override { return std::string(); }

 private:
  int64_t first_, again_;
};

TEST_F(MultiDownloaderFault, AServerThatIgnoresRangesGetsOneConnection) {
  std::string md5 = world_.MakeFile(name_, 3 * 1024 * 1024, 11);
  Fault(R"("fault": "ignore_range")");
  CMultiDownloader downloader(context_);
  downloader.SetServerMd5(md5);
  ASSERT_EQ(Run(downloader, world_.HttpUrl("/files/" + name_)), kStatusSuccess);
  EXPECT_EQ(ReadFile(Target()), ReadFile(Source()));
  EXPECT_EQ(AttemptEnds(), (std::vector<int>{kStatusReceiveFailed, kStatusSuccess}));
  EXPECT_EQ(Gets().back().range, "bytes=0-");
  EXPECT_NE(NewLog().find("server ignored the range"), std::string::npos);
  EXPECT_NE(NewLog().find("[WARN] not support range download."), std::string::npos);
}

TEST_F(MultiDownloaderFault, Answer416ThenOneOpenEndedConnection) {
  std::string md5 = world_.MakeFile(name_, 2 * 1024 * 1024, 12);
  Fault(R"("fault": "status_416")");  // bounded ranges only
  CMultiDownloader downloader(context_);
  downloader.SetServerMd5(md5);
  ASSERT_EQ(Run(downloader, world_.HttpUrl("/files/" + name_)), kStatusSuccess);
  EXPECT_EQ(ReadFile(Target()), ReadFile(Source()));
  EXPECT_EQ(AttemptEnds(), (std::vector<int>{kStatusReceiveFailed, kStatusSuccess}));
  std::vector<WorldRequest> gets = Gets();
  EXPECT_EQ(gets.back().range, "bytes=0-");
  EXPECT_EQ(gets.back().status, 206);
  for (size_t i = 0; i + 1 < gets.size(); ++i)
    EXPECT_EQ(gets[i].status, 416);
}

TEST_F(MultiDownloaderFault, AStalledRangeRestartsFromItsLastSavedByte) {
  std::string md5 = world_.MakeFile(name_, 8 * 1024 * 1024, 13);
  Fault(R"("fault": "stall", "after": 100000, "seconds": 20, "times": 1)");
  ASSERT_NO_FATAL_FAILURE(FetchInOneAttempt(md5));
  // The stalled request sent 100 000 bytes; a later one asks for the rest.
  std::vector<WorldRequest> gets = Gets();
  auto stalled = std::find_if(gets.begin(), gets.end(),
                              [](const WorldRequest& r) { return r.sent == 100000; });
  ASSERT_NE(stalled, gets.end());
  long long first = 0, last = 0;
  ASSERT_EQ(sscanf(stalled->range.c_str(), "bytes=%lld-%lld", &first, &last), 2);
  std::string restart = "bytes=" + std::to_string(first + 100000) + "-";
  bool restarted = false;
  for (const WorldRequest& request : gets)
    restarted |= request.range.rfind(restart, 0) == 0;
  EXPECT_TRUE(restarted) << restart;
  // Restarted when its connection gave up, or taken over by a free
  // connection before that: as silent, or, on a busy machine where the
  // others' pace shows first, as slow.
  std::string from = "range(" + std::to_string(first + 100000) + "~";
  std::string log = NewLog();
  EXPECT_TRUE(log.find("failed, redownload " + from) != std::string::npos ||
              log.find("take over silent " + from) != std::string::npos ||
              log.find("take over slow " + from) != std::string::npos)
      << log;
}

TEST_F(MultiDownloaderFault, DroppedConnectionsAreRestartedInTheSameAttempt) {
  std::string md5 = world_.MakeFile(name_, 6 * 1024 * 1024, 14);
  Fault(R"("fault": "drop", "after": 100000, "times": 3)");
  CMultiDownloader downloader(context_);
  downloader.SetServerMd5(md5);
  ASSERT_EQ(Run(downloader, world_.HttpUrl("/files/" + name_)), kStatusSuccess);
  EXPECT_EQ(ReadFile(Target()), ReadFile(Source()));
  EXPECT_EQ(AttemptEnds(), (std::vector<int>{kStatusSuccess}));
  std::vector<WorldRequest> gets = Gets();
  EXPECT_EQ(std::count_if(gets.begin(), gets.end(),
                          [](const WorldRequest& r) { return r.sent == 100000; }),
            3);
  // The cut tries and the finished ranges leave the list with their bytes
  // still counted: progress never goes back, and the attempt counts each
  // byte once.
  int64_t last = 0;
  for (const DownloadEvent& event : events_.Of(kEventProgress)) {
    EXPECT_GE(event.progress.downloaded, last);
    last = event.progress.downloaded;
  }
  EXPECT_EQ(last, 6 * 1024 * 1024);
  EXPECT_NE(NewLog().find("multi, finished, retry=[0], downloaded=[6291456], "), std::string::npos);
}

TEST_F(MultiDownloaderFault, ADigestMismatchEndsWithStatus11AfterTenAttempts) {
  world_.MakeFile(name_, 256 * 1024, 15);
  CMultiDownloader downloader(context_);
  downloader.SetDownloadConfig(WeakNetworkConfig(24, 24, context_.timing));
  downloader.SetServerMd5("0123456789ABCDEF0123456789ABCDEF");
  EXPECT_EQ(Run(downloader, world_.HttpUrl("/files/" + name_)), kStatusMd5Failed);
  EXPECT_EQ(AttemptEnds(), std::vector<int>(10, kStatusMd5Failed));
  EXPECT_EQ(events_.Count(kEventRetry), 10);
  EXPECT_EQ(events_.Of(kEventFinished).at(0).status, kStatusMd5Failed);
  EXPECT_FALSE(FileExists(Target()));
  EXPECT_FALSE(FileExists(Target() + ".~P2S"));
  // Each failure lowers the connections: 24, 12, 8, 4, then one.
  std::string log = NewLog();
  EXPECT_NE(log.find("start retry=[1], thread=[12]"), std::string::npos);
  EXPECT_NE(log.find("start retry=[3], thread=[4]"), std::string::npos);
  EXPECT_NE(log.find("[WARN] not support range download."), std::string::npos);
  EXPECT_NE(log.find("re-flush file buffers ok"), std::string::npos);
}

TEST_F(MultiDownloaderFault, ACorruptedByteIsCaughtAndFetchedAgain) {
  std::string md5 = world_.MakeFile(name_, 2 * 1024 * 1024, 16);
  Fault(R"("fault": "corrupt", "offset": 1234567, "times": 1)");
  CMultiDownloader downloader(context_);
  downloader.SetServerMd5(md5);
  ASSERT_EQ(Run(downloader, world_.HttpUrl("/files/" + name_)), kStatusSuccess);
  EXPECT_EQ(ReadFile(Target()), ReadFile(Source()));
  EXPECT_EQ(AttemptEnds(), (std::vector<int>{kStatusMd5Failed, kStatusSuccess}));
}

TEST_F(MultiDownloaderFault, AnErrorAnswerEndsTheAttemptInsteadOfLoopingForever) {
  world_.MakeFile(name_, 1024 * 1024, 17);
  Fault(R"("fault": "status", "code": 503, "method": "GET")");
  CMultiDownloader downloader(context_);
  downloader.SetDownloadConfig(WeakNetworkConfig(4, 4, context_.timing));
  downloader.SetServerMd5(std::string(32, 'A'));
  EXPECT_EQ(Run(downloader, world_.HttpUrl("/files/" + name_)), kStatusDownloadFailed);
  EXPECT_EQ(AttemptEnds(), std::vector<int>(10, kStatusDownloadFailed));
  EXPECT_NE(NewLog().find("too many errors without progress (cnt=20 >= 20), break."),
            std::string::npos);
}

TEST_F(MultiDownloaderFault, AnAddressServingAnotherSizeIsLeftForTheOthers) {
  const int64_t size = 3 * 1024 * 1024;
  std::string md5 = world_.MakeFile(name_, size, 18);
  // That address claims a longer file; its ranges are refused and fetched
  // from the other addresses.
  Fault(R"("fault": "size", "size": )" + std::to_string(size + 1000) + R"(, "address": ")" +
        world_.addresses()[1] + R"(")");
  CMultiDownloader downloader(context_);
  downloader.SetHostResolver(std::make_unique<StaticHostResolver>(world_.addresses()));
  downloader.SetDownloadConfig(WeakNetworkConfig(6, 6, context_.timing));
  downloader.SetServerMd5(md5);
  ASSERT_EQ(Run(downloader, world_.HttpsUrl("/files/" + name_)), kStatusSuccess);
  EXPECT_EQ(ReadFile(Target()), ReadFile(Source()));
  EXPECT_NE(NewLog().find("server file size differs, ip=[" + world_.addresses()[1] + "]"),
            std::string::npos);
}

TEST_F(MultiDownloaderFault, APackageThatChangedOnTheCdnIsFetchedAtTheReprobedSize) {
  const int64_t size = 2 * 1024 * 1024;
  std::string md5 = world_.MakeFile(name_, size, 19);
  // The first probe still saw the old, longer package: every range of the
  // first five attempts is refused; the sixth attempt probes again.
  CMultiDownloader downloader(context_);
  downloader.SetHostResolver(std::make_unique<ResizingResolver>(size + 4096, size));
  downloader.SetDownloadConfig(WeakNetworkConfig(4, 4, context_.timing));
  downloader.SetServerMd5(md5);
  ASSERT_EQ(Run(downloader, world_.HttpUrl("/files/" + name_)), kStatusSuccess);
  EXPECT_EQ(ReadFile(Target()), ReadFile(Source()));
  std::vector<int> ends = AttemptEnds();
  ASSERT_EQ(ends.size(), 6u);
  EXPECT_EQ(ends.back(), kStatusSuccess);
  std::vector<int64_t> sizes;
  for (const DownloadEvent& event : events_.Of(kEventFileSize))
    sizes.push_back(event.value);
  EXPECT_EQ(sizes, (std::vector<int64_t>{size + 4096, size}));
  EXPECT_NE(NewLog().find("package size changed from [" + std::to_string(size + 4096) + "] to [" +
                          std::to_string(size) + "]"),
            std::string::npos);
}

TEST_F(MultiDownloaderFault, ARangeThatCrawlsIsTakenOverByAFreeConnection) {
  const int64_t size = 8 * 1024 * 1024;
  std::string md5 = world_.MakeFile(name_, size, 20);
  // One answer slows to a byte every 0.1 s after 100 000 bytes, for good:
  // never silent long enough to count as stalled.
  Fault(R"("fault": "hold", "after": 100000, "times": 1)");
  ASSERT_NO_FATAL_FAILURE(FetchInOneAttempt(md5));
  EXPECT_NE(NewLog().find("take over slow range("), std::string::npos);
  world_.Release(name_);
}

}  // namespace
}  // namespace ns_Drav
