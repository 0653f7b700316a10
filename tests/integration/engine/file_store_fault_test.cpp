// The file store under failing file calls: one download walked through every
// call that can fail, one failure at a time.
#include <functional>

#include "engine/download_status.h"
#include "engine_world.h"
#include "support/faulty_files.h"

namespace ns_Drav {
namespace {

struct Outcome {
  DownloadStatus canceled = kStatusSuccess;
  DownloadStatus resumed = kStatusSuccess;
  EventLog first;
  EventLog second;
};

class FileStoreFaults : public EngineWorldTest {
 protected:
  static constexpr int64_t kSize = 512 * 1024 + 333;

  void SetUp() override {
    EngineWorldTest::SetUp();
    md5_ = world_.MakeFile(name_, kSize, 41);
    // A call that keeps failing runs through every retry of the engine.
    context_.timing.attemptSecondMs = 1;
    context_.timing.retrySecondMs = 1;
    context_.timing.md5RetryStepMs = 1;
    context_.timing.md5ReflushWaitMs = 1;
    context_.timing.monitorIntervalMs = 10;
  }

  // A full disk for what reserves or writes bytes, a device error else.
  static int ErrorFor(int kind) {
    return kind == kAllocateCall || kind == kWriteCall ? kErrorDiskFull : kErrorIoDevice;
  }

  // What every run must leave: the package in place, or a failure with
  // nothing under the final name after which a run without faults puts the
  // package there.
  void ExpectNoWrongFile(const Outcome& outcome) {
    EXPECT_EQ(outcome.first.Count(kEventFinished), 1);
    EXPECT_EQ(outcome.second.Count(kEventFinished), 1);
    // Bytes fetched again after a failed write are counted once.
    for (const EventLog* events : {&outcome.first, &outcome.second}) {
      for (const DownloadEvent& event : events->Of(kEventProgress))
        EXPECT_LE(event.progress.downloaded, event.progress.total);
    }
    if (IsSuccessStatus(outcome.resumed)) {
      EXPECT_EQ(ReadFile(Target()), ReadFile(Source()));
      EXPECT_FALSE(FileExists(Temp()));
      return;
    }
    if (FileExists(Target())) {
      EXPECT_EQ(ReadFile(Target()), ReadFile(Source()));
    }
    EventLog events;
    DownloadStatus status = Fetch(nullptr, &events, false);
    EXPECT_TRUE(IsSuccessStatus(status)) << status;
    EXPECT_EQ(ReadFile(Target()), ReadFile(Source()));
    EXPECT_FALSE(FileExists(Temp()));
  }

  // One run of the download through `files`; `cancelAfterWrite` cancels it
  // once the first range bytes are in the file.
  DownloadStatus Fetch(FaultyFiles* files, EventLog* events, bool cancelAfterWrite) {
    DownloadStatus status = kStatusUnknownError;
    {
      EngineContext context = context_;
      if (files)
        context.files = files;
      CMultiDownloader downloader(context);
      if (files) {
        if (cancelAfterWrite)
          files->AfterDataWrite(kSize, [&downloader] { downloader.Cancel(); });
      }
      downloader.SetDownloadConfig(WeakNetworkConfig(4, 2, context_.timing));
      downloader.SetObserver(events);
      std::string url;
      if (https_) {
        // No digest: only the store stands between a fault and a wrong file.
        downloader.SetHostResolver(std::make_unique<StaticHostResolver>(world_.addresses()));
        url = world_.HttpsUrl("/files/" + name_);
      } else {
        downloader.SetServerMd5(md5_);
        url = world_.HttpUrl("/files/" + name_);
      }
      EXPECT_TRUE(downloader.Download(7, url, dir_.path()));
      downloader.Wait();
      status = downloader.status();
    }
    if (files)
      files->AfterDataWrite(0, nullptr);  // every thread of that run has ended
    return status;
  }

  // The download the walk takes apart: a stale temporary file without a
  // record is replaced, the first run is canceled after its first range
  // write, the second resumes from the record.
  // `between` runs after the first run.
  void Walk(FaultyFiles* files, Outcome* outcome, const std::function<void()>& between = nullptr) {
    WriteFile(Temp(), std::string(1000, 's'));
    outcome->canceled = Fetch(files, &outcome->first, true);
    if (between)
      between();
    outcome->resumed = Fetch(files, &outcome->second, false);
  }

  std::string Temp() const { return Target() + ".~P2S"; }

  void Reset() {
    DeleteFile(Target());
    DeleteFile(Temp());
    world_.Clear(name_);
  }

  std::string md5_;
  bool https_ = false;  // over verified TLS without a digest, else plain HTTP with one
};

TEST_F(FileStoreFaults, EveryFailingCallEndsInAResumeOrACleanFailure) {
  int runs = 0;
  for (bool https : {false, true}) {
    SCOPED_TRACE(https ? "https without a digest" : "http with a digest");
    https_ = https;
    Reset();
    Outcome plain;
    FaultyFiles counted;
    Walk(&counted, &plain);
    ASSERT_EQ(plain.canceled, kStatusCanceled);
    ASSERT_EQ(plain.resumed, kStatusSuccess);
    ASSERT_EQ(ReadFile(Target()), ReadFile(Source()));
    ASSERT_NE(NewLog().find("[INFO] multi, resume download."), std::string::npos);
    for (int kind = 0; kind < kFileCallKinds; ++kind) {
      EXPECT_GE(counted.Count(static_cast<FileCall>(kind)), 1)
          << kFileCallNames[kind] << " is never called";
    }

    for (int kind = 0; kind < kFileCallKinds; ++kind) {
      for (int n = 1;; ++n) {
        SCOPED_TRACE(std::string(kFileCallNames[kind]) + " #" + std::to_string(n));
        Reset();
        Outcome outcome;
        FaultyFiles files;
        files.FailNth(static_cast<FileCall>(kind), n, ErrorFor(kind));
        bool reserve = kind == kAllocateCall && n == 1;
        Walk(&files, &outcome, [&] {
          if (!reserve)
            return;
          // A full volume shows before any range is asked for, and leaves
          // no file behind.
          EXPECT_FALSE(FileExists(Temp()));
          for (const WorldRequest& request : world_.Journal(name_))
            EXPECT_EQ(request.method, "HEAD");
        });
        if (files.Count(static_cast<FileCall>(kind)) < n)
          break;  // the download makes fewer calls of this kind
        ++runs;
        if (reserve) {
          EXPECT_EQ(outcome.canceled, kStatusDiskFull);
          ASSERT_EQ(outcome.first.Count(kEventFileError), 1);
          EXPECT_EQ(outcome.first.Of(kEventFileError)[0].fileErrorKind, kFileErrorDiskFull);
          EXPECT_EQ(outcome.first.Of(kEventFileError)[0].systemError, kErrorDiskFull);
          EXPECT_EQ(outcome.first.Count(kEventRetry), 0);
          EXPECT_EQ(outcome.first.Count(kEventRangeStarted), 0);
        }
        if (kind == kWriteCall && n == 1) {
          // The first range write of the first run.
          std::vector<DownloadEvent> errors = outcome.first.Of(kEventFileError);
          ASSERT_EQ(errors.size(), 1u);
          EXPECT_EQ(errors[0].fileErrorKind, kFileErrorDiskFull);
          EXPECT_EQ(errors[0].systemError, kErrorDiskFull);
        }
        ExpectNoWrongFile(outcome);
        if (HasFailure() || n > 200)
          return;
      }
    }
  }
  EXPECT_GT(runs, 40);
  EXPECT_NE(NewLog().find("[ERROR] multi, disk space not enough!"), std::string::npos);
}

TEST_F(FileStoreFaults, ACallThatKeepsFailingEndsWithItsStatus) {
  struct Case {
    FileCall kind;
    DownloadStatus canceled;  // the status of the first run
    DownloadStatus resumed;   // and of the second
  } cases[] = {
      {kOpenCall, kStatusFileFailed, kStatusFileFailed},
      // The record is saved, but a close that fails may have lost data.
      {kCloseCall, kStatusCanceled, kStatusFileFailed},
      {kAllocateCall, kStatusDiskFull, kStatusDiskFull},
      // No record can be written, so nothing is resumed; the file without
      // one is whole.
      {kTruncateCall, kStatusCanceled, kStatusSuccess},
      {kWriteCall, kStatusDiskFull, kStatusDiskFull},
      {kSyncCall, kStatusCanceled, kStatusFileFailed},
      {kRenameCall, kStatusCanceled, kStatusFileFailed},
      // The stale file is emptied when it can't be removed.
      {kRemoveCall, kStatusCanceled, kStatusSuccess},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kFileCallNames[c.kind]);
    Reset();
    Outcome outcome;
    FaultyFiles files;
    files.FailNth(c.kind, 1, ErrorFor(c.kind), true);
    Walk(&files, &outcome);
    EXPECT_EQ(outcome.canceled, c.canceled);
    EXPECT_EQ(outcome.resumed, c.resumed);
    ExpectNoWrongFile(outcome);
  }
}

}  // namespace
}  // namespace ns_Drav
