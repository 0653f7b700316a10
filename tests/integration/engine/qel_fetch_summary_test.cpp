// qel-fetch's summary line counts what the run received: a canceled run
// the part that arrived, a resumed run the rest, with what was there before.
#include <signal.h>

#include <cinttypes>
#include <cstdio>

#include "qel_fetch_world.h"

namespace ns_Drav {
namespace {

class QelFetchSummary : public QelFetchWorld {
 protected:
  // The bytes a summary line of `output` counts; -1 without one.
  static int64_t Received(const std::string& output, const std::string& status) {
    size_t at = output.find("qel-fetch: " + status + ", ");
    int64_t bytes = -1;
    if (at == std::string::npos ||
        sscanf(output.c_str() + at + 13 + status.size(), "%" SCNd64 " bytes", &bytes) != 1) {
      return -1;
    }
    return bytes;
  }
  // The bytes sent for the file so far.
  int64_t Sent() const {
    int64_t sent = 0;
    for (const WorldRequest& request : world_.Journal(name_))
      sent += request.sent;
    return sent;
  }
};

TEST_F(QelFetchSummary, ACanceledAndAResumedRunCountOnlyTheirOwnBytes) {
  const int64_t size = 40 * 1024 * 1024;
  std::string md5 = world_.MakeFile(name_, size, 41);
  Slow(256 * 1024);  // some seconds for the whole file, which the cancel cuts short
  pid_t pid = Start(FetchArgs(md5));
  ASSERT_TRUE(WaitUntil([&] { return Sent() >= 2 * 1024 * 1024; }));
  kill(pid, SIGINT);
  ASSERT_EQ(Wait(pid), kStatusCanceled);
  std::string canceled = ReadFile(dir_.path() + "err.txt");
  int64_t arrived = Received(canceled, "status 13 (User canceled)");
  EXPECT_GT(arrived, 0) << canceled;
  EXPECT_LT(arrived, size) << canceled;
  EXPECT_EQ(canceled.find("already there"), std::string::npos) << canceled;

  world_.Clear(name_);
  ASSERT_EQ(RunFetch(FetchArgs(md5)), 0);
  ASSERT_EQ(Output(), ReadFile(Source()));
  std::string resumed = ReadFile(dir_.path() + "out.txt");
  EXPECT_EQ(Received(resumed, "status 0 (Success)"), size - arrived) << resumed;
  size_t there = resumed.find("; " + std::to_string(arrived) + " bytes (");
  ASSERT_NE(there, std::string::npos) << resumed;
  EXPECT_NE(resumed.find(") were already there", there), std::string::npos) << resumed;

  ASSERT_EQ(RunFetch(FetchArgs(md5)), 0);
  std::string again = ReadFile(dir_.path() + "out.txt");
  EXPECT_EQ(Received(again, "status 1 (Already downloaded)"), 0) << again;
  EXPECT_NE(again.find("; " + std::to_string(size) + " bytes (40.0 MiB) were already there"),
            std::string::npos)
      << again;
}

}  // namespace
}  // namespace ns_Drav
