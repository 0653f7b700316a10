/*
 * Tests RangeWorker, which fetches one inclusive byte range of a file from the test world through
 * libcurl and hands the bytes to an IFileWriter. Each test builds its worker through
 * RangeWorkerWorld::Fetch, which wires it to an in-memory writer, a 1 s stall limit and a
 * low-speed limit, starts it and usually waits for finished(). World faults shape the server's
 * answers, and the world's journal shows which requests reached it. Each test then checks the
 * worker's state and byte counters against what MemoryFile holds, and MemoryFile keeps one block
 * per write offset so that Joined can prove the writes form one contiguous run.
 */
#include <chrono>
#include <map>
#include <thread>

#include "engine/range_worker.h"
#include "engine_world.h"

namespace ns_Drav {
namespace {

// Keeps what a worker writes, by offset.
class MemoryFile : public IFileWriter {
 public:
  // Runs on the worker's thread while the test thread reads, so every access to blocks_ and
  // writes_ takes the lock. A failing writer still counts the call and returns 0 rather than the
  // length, and AFailedWriteStopsTheTransfer relies on that call count staying at one.
  int64_t WriteAt(int64_t offset, int64_t length, const void* data) override {
    std::lock_guard<std::mutex> hold(lock_);
    ++writes_;
    if (fail_)
      return 0;
    // A second write at the same offset replaces the earlier block instead of adding to it.
    blocks_[offset].assign(static_cast<const char*>(data), static_cast<size_t>(length));
    return length;
  }
  // The bytes written, joined in offset order (they must be contiguous).
  std::string Joined(int64_t* first) const {
    std::lock_guard<std::mutex> hold(lock_);
    std::string out;
    *first = blocks_.empty() ? -1 : blocks_.begin()->first;
    for (const auto& [offset, bytes] : blocks_) {
      EXPECT_EQ(offset, *first + static_cast<int64_t>(out.size()));
      out += bytes;
    }
    return out;
  }
  int writes() const {
    std::lock_guard<std::mutex> hold(lock_);
    return writes_;
  }
  // Takes no lock; the tests call it only before a worker is started.
  void set_fail(bool fail) { fail_ = fail; }
  // Lets a loop run several fetches in one test and check each on its own; fail_ keeps its value.
  void Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    blocks_.clear();
    writes_ = 0;
  }

 private:
  mutable std::mutex lock_;
  std::map<int64_t, std::string> blocks_;
  int writes_ = 0;
  bool fail_ = false;
};

class RangeWorkerWorld : public EngineWorldTest {
 protected:
  // A worker for [start, end] of `url`, started; waits for its end unless
  // `wait` is false.
  RangeWorker* Fetch(const std::string& url,
                     int64_t start,
                     int64_t end,
                     int64_t fileSize,
                     const std::string& ip = "",
                     bool wait = true,
                     int buffer = 512 * 1024) {
    // Each call destroys the previous worker, so a returned pointer is only valid until the next
    // Fetch.
    worker_ = std::make_unique<RangeWorker>();
    EXPECT_TRUE(worker_->Init(url, start, end, ip, dir_.path() + "tmp"));
    worker_->set_tls(context_.tls);
    worker_->set_file_size(fileSize);
    worker_->set_buffer_size(buffer);
    worker_->set_file_writer(&file_);
    // These limits let AStallAfterDataFailsWithTheDataSaved end well before the server's 10 s
    // stall and NoFirstByteEndsByTheLowSpeedLimit end with a timeout.
    worker_->set_stall_ms(1000);
    worker_->set_low_speed(1, 2);
    EXPECT_TRUE(worker_->Start());
    // With wait false, the caller must call WaitEnd before reading any result.
    if (wait)
      WaitEnd();
    return worker_.get();
  }
  void WaitEnd() {
    ASSERT_TRUE(WaitUntil([this] { return worker_->finished(); }));
  }

  MemoryFile file_;
  std::unique_ptr<RangeWorker> worker_;
};

TEST_F(RangeWorkerWorld, FetchesExactlyItsRangeInFewWrites) {
  world_.MakeFile(name_, 3 * 1024 * 1024);
  std::string source = ReadFile(Source());
  // The range is inclusive: 1000 to 2097157 is 2096158 bytes, which is what downloaded and saved
  // must both equal.
  int64_t start = 1000, end = 2 * 1024 * 1024 + 5;
  RangeWorker* worker = Fetch(world_.HttpUrl("/files/" + name_), start, end, 3 * 1024 * 1024);
  EXPECT_EQ(worker->state(), kRangeSuccess);
  EXPECT_EQ(worker->http_code(), 206);
  EXPECT_EQ(worker->curl_result(), 0);
  EXPECT_EQ(worker->downloaded(), end - start + 1);
  EXPECT_EQ(worker->saved(), end - start + 1);
  EXPECT_EQ(worker->undownloaded(), 0);
  int64_t first = 0;
  EXPECT_EQ(file_.Joined(&first), source.substr(start, end - start + 1));
  EXPECT_EQ(first, start);
  // libcurl's 16 KiB pieces are gathered into larger blocks: never a write
  // per piece.
  EXPECT_LE(file_.writes(), (end - start + 1) / (64 * 1024) + 2);
  std::vector<WorldRequest> journal = world_.Journal(name_);
  ASSERT_EQ(journal.size(), 1u);
  // The Range header carries the inclusive end unchanged, and the journal shows the request went
  // out as HTTP/1.0.
  EXPECT_EQ(journal[0].range, "bytes=1000-2097157");
  EXPECT_EQ(journal[0].version, "HTTP/1.0");
}

TEST_F(RangeWorkerWorld, KeepsOnlyItsRangeOfAWholeFileSentFromTheStart) {
  world_.MakeFile(name_, 2 * 1024 * 1024);
  // The server answers 200 with the whole file; since the range starts at 0, the worker keeps
  // bytes 0 to 99999 and drops the rest.
  Fault(R"("fault": "ignore_range")");
  RangeWorker* worker = Fetch(world_.HttpUrl("/files/" + name_), 0, 99999, 2 * 1024 * 1024);
  EXPECT_EQ(worker->state(), kRangeSuccess);
  EXPECT_EQ(worker->http_code(), 200);
  int64_t first = 0;
  EXPECT_EQ(file_.Joined(&first), ReadFile(Source()).substr(0, 100000));
}

TEST_F(RangeWorkerWorld, RefusesBodiesThatAreNotItsRange) {
  world_.MakeFile(name_, 200000);
  struct Case {
    const char* fault;
    BodyRefusal refusal;
    int code;
  } cases[] = {
      {R"("fault": "ignore_range", "times": 1)", BodyRefusal::kRangeIgnored, 200},
      {R"("fault": "status", "code": 404, "times": 1)", BodyRefusal::kHttpError, 404},
      {R"("fault": "status_416", "times": 1)", BodyRefusal::kHttpError, 416},
      {R"("fault": "size", "size": 150000, "times": 1)", BodyRefusal::kSizeMismatch, 206},
  };
  // A times of 1 applies the fault to a single answer. For every case, no byte of a refused body
  // may reach the writer.
  for (const Case& c : cases) {
    Fault(c.fault);
    RangeWorker* worker = Fetch(world_.HttpUrl("/files/" + name_), 5000, 9999, 200000);
    EXPECT_EQ(worker->state(), kRangeFailed) << c.fault;
    EXPECT_EQ(worker->refusal(), c.refusal) << c.fault;
    EXPECT_EQ(worker->http_code(), c.code) << c.fault;
    EXPECT_EQ(worker->saved(), 0) << c.fault;
    EXPECT_EQ(file_.writes(), 0) << c.fault;
    world_.Clear(name_);
  }
}

TEST_F(RangeWorkerWorld, AStallAfterDataFailsWithTheDataSaved) {
  world_.MakeFile(name_, 1024 * 1024);
  // After 300000 bytes the server goes quiet for 10 s. The 1 s stall limit aborts the transfer
  // from libcurl's progress callback, which gives CURLE_ABORTED_BY_CALLBACK, with all 300000 bytes
  // already written.
  Fault(R"("fault": "stall", "after": 300000, "seconds": 10)");
  auto started = std::chrono::steady_clock::now();
  RangeWorker* worker = Fetch(world_.HttpUrl("/files/" + name_), 0, 1024 * 1024 - 1, 1024 * 1024);
  EXPECT_EQ(worker->state(), kRangeFailed);
  EXPECT_EQ(worker->curl_result(), CURLE_ABORTED_BY_CALLBACK);
  EXPECT_EQ(worker->downloaded(), 300000);
  EXPECT_EQ(worker->saved(), 300000);
  // Under 8 s shows that the worker's stall limit ended the transfer, not the server's 10 s stall.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
}

TEST_F(RangeWorkerWorld, NoFirstByteEndsByTheLowSpeedLimit) {
  world_.MakeFile(name_, 1000);
  // With no byte for 8 s, libcurl's low-speed limit ends the transfer with
  // CURLE_OPERATION_TIMEDOUT; no headers arrived, so the HTTP code stays 0.
  Fault(R"("fault": "slow_first_byte", "seconds": 8)");
  RangeWorker* worker = Fetch(world_.HttpUrl("/files/" + name_), 0, 999, 1000);
  EXPECT_EQ(worker->state(), kRangeFailed);
  EXPECT_EQ(worker->curl_result(), CURLE_OPERATION_TIMEDOUT);
  EXPECT_EQ(worker->http_code(), 0);
}

TEST_F(RangeWorkerWorld, ACancelWritesWhatHadArrived) {
  world_.MakeFile(name_, 4 * 1024 * 1024);
  // The server sends 200000 bytes and then trickles; it is never released here, so only Cancel
  // ends this worker.
  Fault(R"("fault": "hold", "after": 200000)");
  RangeWorker* worker =
      Fetch(world_.HttpUrl("/files/" + name_), 0, 4 * 1024 * 1024 - 1, 4 * 1024 * 1024, "", false);
  // Also stopping on finished() keeps a worker that ended early from making the wait run out.
  WaitUntil([worker] { return worker->downloaded() >= 200000 || worker->finished(); });
  worker->Cancel();
  WaitEnd();
  EXPECT_EQ(worker->state(), kRangeCanceled);
  // After a cancel, everything that arrived is still written: saved equals downloaded, and the
  // bytes are the file's prefix.
  EXPECT_EQ(worker->saved(), worker->downloaded());
  int64_t first = 0;
  EXPECT_EQ(file_.Joined(&first), ReadFile(Source()).substr(0, worker->saved()));
}

TEST_F(RangeWorkerWorld, AWorkerCanceledBeforeItStartsNeverRuns) {
  world_.MakeFile(name_, 1000);
  RangeWorker worker;
  ASSERT_TRUE(worker.Init(world_.HttpUrl("/files/" + name_), 0, 999, "", dir_.path() + "tmp"));
  worker.set_file_writer(&file_);
  // When canceled before Start, the worker refuses to start and counts as finished and canceled,
  // all 1000 bytes stay undownloaded, and no request reaches the server.
  worker.Cancel();
  EXPECT_FALSE(worker.Start());
  EXPECT_TRUE(worker.finished());
  EXPECT_EQ(worker.state(), kRangeCanceled);
  EXPECT_EQ(worker.undownloaded(), 1000);
  EXPECT_TRUE(world_.Journal(name_).empty());
}

TEST_F(RangeWorkerWorld, AFailedWriteStopsTheTransfer) {
  world_.MakeFile(name_, 2 * 1024 * 1024);
  // Every write now returns 0. The worker must give up after the first write, so writes stays at 1
  // and saved stays at 0.
  file_.set_fail(true);
  RangeWorker* worker = Fetch(world_.HttpUrl("/files/" + name_), 0, 2 * 1024 * 1024 - 1,
                              2 * 1024 * 1024, "", true, 256 * 1024);
  EXPECT_EQ(worker->state(), kRangeFailed);
  EXPECT_TRUE(worker->write_failed());
  EXPECT_EQ(worker->saved(), 0);
  EXPECT_EQ(file_.writes(), 1);  // nothing more is written after a failure
}

TEST_F(RangeWorkerWorld, PinsTheHostNameToAnAddressAndVerifiesIt) {
  world_.MakeFile(name_, 100000);
  // Pins the https URL's host name to the world's third address; the journal proves the request
  // arrived there over https.
  RangeWorker* worker =
      Fetch(world_.HttpsUrl("/files/" + name_), 0, 99999, 100000, world_.addresses()[2]);
  EXPECT_EQ(worker->state(), kRangeSuccess);
  std::vector<WorldRequest> journal = world_.Journal(name_);
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].address, world_.addresses()[2]);
  EXPECT_EQ(journal[0].scheme, "https");
}

TEST_F(RangeWorkerWorld, FollowsARedirectToAnotherServer) {
  world_.MakeFile(name_, 100000);
  // The /to/<address>/ path redirects to the same file on the server at that address, which is
  // world index 1, and effective_url reports the URL that was finally fetched.
  std::string url = world_.HttpUrl("/to/" + world_.addresses()[1] + "/" + name_);
  RangeWorker* worker = Fetch(url, 10, 99999, 100000);
  EXPECT_EQ(worker->state(), kRangeSuccess);
  EXPECT_EQ(worker->effective_url(), world_.HttpUrl("/files/" + name_, 1));
}

TEST_F(RangeWorkerWorld, FollowsNoRedirectLoopAndNoOtherScheme) {
  world_.MakeFile(name_, 100000);
  struct Case {
    const char* path;
    int code;
    size_t answers;
  } cases[] = {
      {"/loop/", CURLE_TOO_MANY_REDIRECTS, 21},
      {"/ftp/", CURLE_UNSUPPORTED_PROTOCOL, 1},
  };
  for (const Case& c : cases) {
    world_.Clear(name_);
    RangeWorker* worker = Fetch(world_.HttpUrl(c.path + name_), 0, 99999, 100000);
    EXPECT_EQ(worker->state(), kRangeFailed) << c.path;
    EXPECT_EQ(worker->curl_result(), c.code) << c.path;
    EXPECT_EQ(world_.Journal(name_).size(), c.answers) << c.path;
  }
  EXPECT_EQ(file_.writes(), 0);
}

TEST_F(RangeWorkerWorld, ACutEndsTheRangeBeforeTheTail) {
  const int64_t size = 4 * 1024 * 1024;
  world_.MakeFile(name_, size);
  // keep < 0: half of what is missing; 0: all of it moves, the range ends
  // at the bytes it has.
  for (int64_t keep : {int64_t{-1}, int64_t{0}}) {
    world_.Clear(name_);
    file_.Clear();
    // The answer trickles after 100000 bytes until released.
    Fault(R"("fault": "hold", "after": 100000)");
    RangeWorker* worker = Fetch(world_.HttpUrl("/files/" + name_), 0, size - 1, size, "", false);
    WaitUntil([worker] { return worker->downloaded() >= 100000 || worker->finished(); });
    int64_t old_end = 0;
    // With keep -1 the worker keeps half the missing bytes, rounded up: 3000001 undownloaded keeps
    // 1500001. With keep 0 it keeps nothing. CutTail returns the split offset, the range then ends
    // at split - 1, and old_end reports the end it had before.
    int64_t kept = keep < 0 ? worker->undownloaded() - worker->undownloaded() / 2 : 0;
    int64_t split = worker->CutTail(kept, &old_end);
    ASSERT_GT(split, 0) << keep;
    EXPECT_EQ(old_end, size - 1);
    EXPECT_EQ(worker->range_end(), split - 1);
    // Keeping the whole file size is more than remains, so CutTail answers -1.
    EXPECT_EQ(worker->CutTail(size, &old_end), -1);  // not that much left
    // The hold is released only after the cut, so the worker finishes at split and has saved
    // exactly split bytes from offset 0.
    ASSERT_TRUE(world_.Release(name_));
    WaitEnd();
    EXPECT_EQ(worker->state(), kRangeSuccess) << keep;
    EXPECT_EQ(worker->saved(), split) << keep;
    int64_t first = 0;
    EXPECT_EQ(file_.Joined(&first), ReadFile(Source()).substr(0, split)) << keep;
  }
}

TEST_F(RangeWorkerWorld, RangesPastFourGiBKeepTheirOffsets) {
  world_.MakeFile(name_, 1000);
  // The size fault makes the server claim 5 GiB + 123 bytes although the real file has only 1000.
  // Starting at 4 GiB + 100 = 4294967396, the 65536-byte range ends at 4295032931, so a 32-bit
  // offset would show up in both the journal and the first offset.
  int64_t size = (5LL << 30) + 123;
  Fault(R"("fault": "size", "size": )" + std::to_string(size));
  int64_t start = (4LL << 30) + 100;
  RangeWorker* worker = Fetch(world_.HttpUrl("/files/" + name_), start, start + 65535, size);
  EXPECT_EQ(worker->state(), kRangeSuccess);
  int64_t first = 0;
  EXPECT_EQ(file_.Joined(&first), std::string(65536, '\0'));  // the padding past the real file
  EXPECT_EQ(first, start);
  EXPECT_EQ(world_.Journal(name_)[0].range, "bytes=4294967396-4295032931");
}

}  // namespace
}  // namespace ns_Drav
