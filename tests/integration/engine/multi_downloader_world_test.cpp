// Whole downloads against the test world: the main paths and the ways a task
// ends before its first transfer.
#include <set>

#include "engine/download_status.h"
#include "engine_world.h"

namespace ns_Drav {
namespace {

class MultiDownloaderWorld : public EngineWorldTest {};

// With the default config the task runs 24 connections over 24 slices, so after the five fixed
// opening events come 48 range events, each slice's kEventRangeIp directly followed by its
// kEventRangeStarted.
TEST_F(MultiDownloaderWorld, DownloadsOverManyConnectionsAndChecksTheMd5) {
  // Here size is 12582919, so slice = (12582919 + 23) / 24 = 524289, and the last slice runs from
  // 23 * 524289 = 12058647 to 12582918, only 524272 bytes.
  const int64_t size = 12 * 1024 * 1024 + 7;  // not a multiple of the 24 slices
  std::string md5 = world_.MakeFile(name_, size, 3);
  CMultiDownloader downloader(context_);
  // Lower case on purpose: both sides are compared in one case.
  std::string lower = md5;
  std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
  // The first listed digest never matches, yet success is expected: the download passes when the
  // lower-cased second entry matches the file.
  downloader.SetServerMd5("0123456789ABCDEF0123456789ABCDEF," + lower);
  ASSERT_EQ(Run(downloader, world_.HttpUrl("/files/" + name_)), kStatusSuccess);

  EXPECT_EQ(ReadFile(Target()), ReadFile(Source()));
  // After success no temporary file with its resume record is left beside the package.
  EXPECT_FALSE(FileExists(Target() + ".~P2S"));
  std::vector<int> types = events_.Types();
  // Prepare, begin, name, size, connections, then the ranges of the plan.
  ASSERT_GE(types.size(), 6u);
  EXPECT_EQ(std::vector<int>(types.begin(), types.begin() + 5),
            (std::vector<int>{kEventPrepare, kEventBegin, kEventFileName, kEventFileSize,
                              kEventThreadConfig}));
  EXPECT_EQ(events_.Of(kEventFileName)[0].text, name_);
  EXPECT_EQ(events_.Of(kEventFileSize)[0].value, size);
  EXPECT_EQ(events_.Of(kEventThreadConfig)[0].connections, 24);
  // i steps 5, 7, … 51: 24 pairs, one per connection reported in kEventThreadConfig.
  for (size_t i = 5; i < 5 + 48; i += 2) {
    EXPECT_EQ(types[i], kEventRangeIp);
    EXPECT_EQ(types[i + 1], kEventRangeStarted);
  }
  // Index 53 is the first event after the 24 pairs.
  EXPECT_EQ(types[5 + 48], kEventRetry);
  // The end: digest, match, attempt end, finished.
  EXPECT_EQ(std::vector<int>(types.end() - 4, types.end()),
            (std::vector<int>{kEventFileMd5, kEventMd5Match, kEventAttemptEnd, kEventFinished}));
  EXPECT_EQ(events_.Of(kEventFileMd5)[0].text, md5);
  EXPECT_EQ(events_.Of(kEventFinished)[0].status, kStatusSuccess);
  DownloadEvent last_progress = events_.Of(kEventProgress).back();
  EXPECT_EQ(last_progress.progress.downloaded, size);
  EXPECT_EQ(last_progress.progress.total, size);

  std::set<std::string> ranges;
  for (const WorldRequest& request : world_.Journal(name_)) {
    if (request.method == "GET") {
      // Plain HTTP GETs are sent as HTTP/1.0.
      EXPECT_EQ(request.version, "HTTP/1.0");
      ranges.insert(request.range);
    }
  }
  // At least, not exactly: restarted or split ranges can add further distinct Range headers.
  EXPECT_GE(ranges.size(), 24u);
  // Rounding up gives every slice but the last the same length; the last takes what is left.
  int64_t slice = (size + 23) / 24;
  std::string last = "bytes=" + std::to_string(23 * slice) + "-" + std::to_string(size - 1);
  EXPECT_EQ(ranges.count(last), 1u) << last;  // the short last slice
}

// 100 slices and 24 connections: 24 start at once, and the other 76 wait as pending until a
// connection frees.
TEST_F(MultiDownloaderWorld, HundredSlicesWaitForTwentyFourConnections) {
  const int64_t size = 10 * 1024 * 1024;
  std::string md5 = world_.MakeFile(name_, size, 4);
  CMultiDownloader downloader(context_);
  downloader.SetDownloadConfig(WeakNetworkConfig(100, 24, context_.timing));
  downloader.SetServerMd5(md5);
  ASSERT_EQ(Run(downloader, world_.HttpUrl("/files/" + name_)), kStatusSuccess);
  EXPECT_EQ(ReadFile(Target()), ReadFile(Source()));
  EXPECT_NE(NewLog().find("segment/concurrent decoupled: segments=[100], active=[24], "
                          "pending=[76]."),
            std::string::npos);
  std::vector<int> types = events_.Types();
  auto retry = std::find(types.begin(), types.end(), kEventRetry);
  // Only 24 ranges start before the first kEventRetry; the pending ones start later, which is why
  // the total is only bounded below.
  EXPECT_EQ(std::count(types.begin(), retry, kEventRangeStarted), 24);
  EXPECT_GE(events_.Count(kEventRangeStarted), 100);
  EXPECT_NE(NewLog().find("start pending segment range("), std::string::npos);
  // 10485759 is size - 1: some pending segment ends at the file's last byte with nothing left to
  // plan.
  EXPECT_NE(NewLog().find("~10485759), remaining=[0]."), std::string::npos);
}

TEST_F(MultiDownloaderWorld, SpreadsVerifiedTlsConnectionsOverTheHostsAddresses) {
  const int64_t size = 6 * 1024 * 1024;
  world_.MakeFile(name_, size, 5);
  CMultiDownloader downloader(context_);
  // Every connection gets an address from this fixed list, so each of the world's addresses should
  // see requests.
  downloader.SetHostResolver(std::make_unique<StaticHostResolver>(world_.addresses()));
  int spread = static_cast<int>(world_.addresses().size());  // a connection per address
  downloader.SetDownloadConfig(WeakNetworkConfig(spread, spread, context_.timing));
  // No digest: accepted on its size because it came over verified TLS.
  ASSERT_EQ(Run(downloader, world_.HttpsUrl("/files/" + name_)), kStatusSuccess);
  EXPECT_EQ(ReadFile(Target()), ReadFile(Source()));
  std::set<std::string> addresses;
  for (const WorldRequest& request : world_.Journal(name_)) {
    EXPECT_EQ(request.scheme, "https");
    addresses.insert(request.address);
  }
  EXPECT_EQ(addresses.size(), world_.addresses().size());
  ASSERT_EQ(events_.Count(kEventDnsQueried), 1);
  // rfind with position 0 is a starts-with check on the queried host and port text.
  EXPECT_EQ(events_.Of(kEventDnsQueried)[0].text.rfind("cdn.qel.test:", 0), 0u);
  // Without a digest there is no kEventFileMd5; the size over verified TLS decides.
  EXPECT_EQ(events_.Count(kEventFileMd5), 0);
}

TEST_F(MultiDownloaderWorld, KeptAliveConnectionsCarryTheNextSlices) {
  const int64_t size = 4 * 1024 * 1024;
  std::string md5 = world_.MakeFile(name_, size, 8);
  // HTTPS speaks HTTP/1.1; plain HTTP requests go out as HTTP/1.0, which
  // keeps a connection only when asked to.
  for (bool https : {true, false}) {
    // Failures in each pass are tagged with its scheme.
    SCOPED_TRACE(https ? "https" : "http");
    // Clearing the journal and the finished file makes the second pass download again instead of
    // ending as already downloaded.
    world_.Clear(name_);
    DeleteFile(Target());
    CMultiDownloader downloader(context_);
    downloader.SetHostResolver(std::make_unique<StaticHostResolver>(world_.addresses()));
    downloader.SetDownloadConfig(WeakNetworkConfig(40, 4, context_.timing));
    downloader.SetServerMd5(md5);
    std::string path = "/files/" + name_;
    ASSERT_EQ(Run(downloader, https ? world_.HttpsUrl(path) : world_.HttpUrl(path)),
              kStatusSuccess);
    EXPECT_EQ(ReadFile(Target()), ReadFile(Source()));
    int gets = 0;
    std::set<int> connections;
    for (const WorldRequest& request : world_.Journal(name_)) {
      gets += request.method == "GET";
      // Each TCP connection has its own client port, so distinct ports count the connections used.
      connections.insert(request.client_port);
    }
    // 40 slices need at least one GET each.
    EXPECT_GE(gets, 40);
    // The size query's connection and the four ranges' ones; splits and the
    // odd closed connection may add a few.
    EXPECT_LE(connections.size(), 12u) << gets << " requests";
  }
}

TEST_F(MultiDownloaderWorld, RefusesAPlainHttpPackageWithoutADigest) {
  world_.MakeFile(name_, 1000);
  CMultiDownloader downloader(context_);
  // Over plain HTTP a digest this short counts as none, so the task ends with kStatusMd5Failed
  // before any request.
  downloader.SetServerMd5("ab");  // too short to be checked
  EXPECT_EQ(Run(downloader, world_.HttpUrl("/files/" + name_)), kStatusMd5Failed);
  EXPECT_TRUE(world_.Journal(name_).empty());  // not even the size was asked
  EXPECT_NE(NewLog().find("no md5 to verify a download over plain http"), std::string::npos);
  EXPECT_FALSE(FileExists(Target()));
  EXPECT_EQ(events_.Of(kEventFinished)[0].status, kStatusMd5Failed);
}

TEST_F(MultiDownloaderWorld, RefusesUrlsWithoutAUsableFileName) {
  // An empty last segment, a bare "..", and a percent-encoded segment followed by "..": none
  // yields a file name.
  for (const std::string path : {"/files/", "/files/..", "/files/a%5Cb/.."}) {
    EventLog events;
    CMultiDownloader downloader(context_);
    downloader.SetObserver(&events);
    downloader.SetServerMd5(std::string(32, 'A'));
    // Download still returns true; the URL error only shows in the status once Wait returns.
    ASSERT_TRUE(downloader.Download(1, world_.HttpUrl(path), dir_.path()));
    downloader.Wait();
    EXPECT_EQ(downloader.status(), kStatusUrlError) << path;
    EXPECT_EQ(events.Count(kEventFileName), 0) << path;
    EXPECT_EQ(events.Of(kEventFinished).at(0).status, kStatusUrlError) << path;
  }
}

TEST_F(MultiDownloaderWorld, APackageAlreadyInPlaceEndsAtOnce) {
  std::string md5 = world_.MakeFile(name_, 300000, 6);
  // The target already holds the package's exact bytes.
  WriteFile(Target(), ReadFile(Source()));
  CMultiDownloader downloader(context_);
  downloader.SetServerMd5(md5);
  EXPECT_EQ(Run(downloader, world_.HttpUrl("/files/" + name_)), kStatusAlreadyDownloaded);
  // Only HEAD requests reach the world: the size is learned and the existing file is accepted
  // without any GET.
  for (const WorldRequest& request : world_.Journal(name_))
    EXPECT_EQ(request.method, "HEAD");
  EXPECT_EQ(events_.Count(kEventRetry), 0);
  EXPECT_EQ(events_.Count(kEventFileMd5), 0);  // the shortcut checks silently

  // The same size with other bytes is fetched again and replaced.
  WriteFile(Target(), std::string(300000, 'x'));
  CMultiDownloader again(context_);
  again.SetServerMd5(md5);
  EXPECT_EQ(Run(again, world_.HttpUrl("/files/" + name_)), kStatusSuccess);
  EXPECT_EQ(ReadFile(Target()), ReadFile(Source()));
}

// No file is made in the world, so the server gives no size.
TEST_F(MultiDownloaderWorld, ASizeTheServerDoesNotGiveEndsWithStatus5) {
  CMultiDownloader downloader(context_);
  downloader.SetServerMd5(std::string(32, 'A'));
  EXPECT_EQ(Run(downloader, world_.HttpUrl("/files/" + name_)), kStatusSiteInfoFailed);
  ASSERT_EQ(events_.Count(kEventPackageInfoFailed), 1);
  // The failure reason tells that the size was not learned, and no kEventFileSize is raised.
  EXPECT_EQ(events_.Of(kEventPackageInfoFailed)[0].reason, kInfoSizeNotLearned);
  EXPECT_EQ(events_.Count(kEventFileSize), 0);
}

}  // namespace
}  // namespace ns_Drav
