// qel-fetch against servers that lie about their file: whatever they claim,
// what a run costs stays bounded, by the process's own figures: its peak
// memory (which it logs at exit), the requests the world's journal holds
// and the size of its log.
#include <signal.h>
#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>

#include "engine/download_status.h"
#include "qel_fetch_world.h"

namespace ns_Drav {
namespace {

constexpr int64_t kOneMiB = 1024 * 1024;

class QelFetchHostile : public QelFetchWorld {
 protected:
  static int64_t FileBytes(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
  }
  // The peak memory the run logged at its end, in bytes; -1 without it.
  static int64_t PeakMemory(const std::string& log) {
    size_t at = log.find("qel-fetch, peak memory=[");
    long long kib = -1;
    if (at == std::string::npos ||
        sscanf(log.c_str() + at, "qel-fetch, peak memory=[%lld KiB]", &kib) != 1)
      return -1;
    return kib * 1024;
  }
  // The engine's buffers: connections x buffer of the first attempt.
  static int64_t BufferBudget(const std::string& log) {
    size_t at = log.find("start retry=[0], ");
    int threads = 0, buffer = 0;
    if (at == std::string::npos ||
        sscanf(log.c_str() + at, "start retry=[0], thread=[%d], buffer=[%d]", &threads, &buffer) !=
            2)
      return -1;
    return int64_t{threads} * buffer;
  }
};

TEST_F(QelFetchHostile, MemoryRequestsAndLogStayBoundedWhateverTheServerClaims) {
  world_.MakeFile(name_, kOneMiB, 51);
  const std::string gigabyte = R"("fault": "size", "size": 1000000000)";
  const struct {
    const char* what;
    std::vector<std::string> rules;
  } servers[] = {
      {"a 1 GB file whose every answer is cut after 4 KiB",
       {gigabyte, R"("fault": "drop", "after": 4096)"}},
      {"HEAD claims 1 GB, the ranges tell 1 MiB", {gigabyte + R"(, "method": "HEAD")"}},
      {"HEAD claims 512 KiB, the ranges tell 1 MiB",
       {R"("fault": "size", "size": 524288, "method": "HEAD")"}},
  };
  // An engine that took every 4 KiB for progress would log for ever; by
  // then it has made thousands of requests.
  constexpr int64_t kSpinningLog = 16 * kOneMiB;
  int run = 0;
  for (const auto& server : servers) {
    SCOPED_TRACE(server.what);
    world_.Clear(name_);
    for (const std::string& rule : server.rules)
      Fault(rule);
    std::string name = "hostile-" + std::to_string(++run) + ".log";
    std::string path = dir_.path() + name;
    pid_t pid = Start(FetchArgs(std::string(32, 'A'), name));
    ASSERT_TRUE(WaitUntil([&] {
      int64_t bytes = FileBytes(path);
      return bytes > kSpinningLog ||
             (bytes < kOneMiB && Has(ReadFile(path), "download failed! retry=[1]"));
    }));
    // In the wait before the third attempt.
    kill(pid, SIGTERM);
    EXPECT_EQ(Wait(pid), kStatusCanceled);
    std::string log = ReadFile(path);

    // Two attempts, each with 24 connections and at most one restart per
    // failure up to its error limit of 48.
    EXPECT_LE(Gets().size(), 2u * (24 + 48));
    // The first failures of a kind in full, then one per power of two.
    EXPECT_LE(log.size(), 64u * 1024);
    int64_t peak = PeakMemory(log);
    ASSERT_GT(peak, 0) << "no peak memory in the log";
    int64_t budget = BufferBudget(log);
    EXPECT_EQ(budget, 24 * 5 * kOneMiB);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // The sanitizers keep freed memory and shadow every byte: the bound is
    // the real allocator's.
    EXPECT_LE(peak, budget + 20 * kOneMiB);
#endif
  }
}

}  // namespace
}  // namespace ns_Drav
