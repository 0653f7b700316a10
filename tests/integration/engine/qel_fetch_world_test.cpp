// qel-fetch as a user runs it, against the test world: interrupted by a
// signal or killed outright at any moment, then run again.
#include "qel_fetch_world.h"

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "engine/resume_record.h"

namespace ns_Drav {
namespace {

using namespace std::chrono_literals;

TEST_F(QelFetchWorld, ExplainsItselfAndRefusesABadCommandLine) {
  EXPECT_EQ(RunFetch({"--help"}), 0);
  std::string help = ReadFile(dir_.path() + "out.txt");
  for (const char* part : {"--md5 LIST", "--segments N", "--concurrency N", "--task-id N",
                           "--log FILE", "--quiet", "SIGTERM", "Exit codes"}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
  for (std::vector<std::string> bad : {std::vector<std::string>{},
                                       {"only-a-url"},
                                       {"--segments", "x", "u", "d"},
                                       {"--task-id", "0", "u", "d"},
                                       {"--what", "u", "d"},
                                       {"u", "d", "e"}}) {
    EXPECT_EQ(RunFetch(bad), 8);
    EXPECT_NE(ReadFile(dir_.path() + "err.txt").find("qel-fetch --help"), std::string::npos);
  }
}

TEST_F(QelFetchWorld, DownloadsAndEndsWithASummaryLine) {
  const int64_t size = 5 * 1024 * 1024 + 3;
  std::string md5 = world_.MakeFile(name_, size, 31);
  std::vector<std::string> args = FetchArgs(md5);
  args.insert(args.begin(), {"--segments", "40", "--concurrency", "6", "--task-id", "12"});
  EXPECT_EQ(RunFetch(args), 0);
  EXPECT_EQ(Output(), ReadFile(Source()));
  std::string out = ReadFile(dir_.path() + "out.txt");
  EXPECT_EQ(out.rfind("qel-fetch: status 0 (Success), 5242883 bytes (5.0 MiB) in ", 0), 0u) << out;
  std::string log = ReadFile(dir_.path() + "fetch.log");
  EXPECT_NE(log.find("weak network mode enabled for pid=[12], flags=[0x0001], segments=[40], "
                     "maxConcurrent=[6]."),
            std::string::npos);
  // Again: the file is there already.
  EXPECT_EQ(RunFetch(FetchArgs(md5)), 0);
  EXPECT_NE(ReadFile(dir_.path() + "out.txt").find("status 1 (Already downloaded)"),
            std::string::npos);
  // No digest for a plain-http URL: the engine's status is the exit code.
  unlink((dir_.path() + "out/" + name_).c_str());
  EXPECT_EQ(RunFetch(FetchArgs("")), 11);
  EXPECT_FALSE(FileExists(dir_.path() + "out/" + name_));
}

TEST_F(QelFetchWorld, AnInterruptSavesTheRecordAndTheNextRunResumes) {
  const int64_t size = 12 * 1024 * 1024;
  std::string md5 = world_.MakeFile(name_, size, 32);
  Slow(100 * 1024);
  for (int signal : {SIGINT, SIGTERM}) {
    std::string log = "fetch-" + std::to_string(signal) + ".log";
    pid_t pid = Start(FetchArgs(md5, log));
    // Interrupted once its ranges run.
    ASSERT_TRUE(WaitUntil([&] { return Has(ReadFile(dir_.path() + log), "start retry=[0]"); }));
    kill(pid, signal);
    EXPECT_EQ(Wait(pid), 13) << signal;
    EXPECT_NE(ReadFile(dir_.path() + "err.txt").find("status 13 (User canceled)"),
              std::string::npos);
    EXPECT_FALSE(Record(size).empty()) << "the package and its resume record";
    EXPECT_FALSE(FileExists(dir_.path() + "out/" + name_));
  }
  EXPECT_TRUE(Has(ReadFile(dir_.path() + "fetch-" + std::to_string(SIGTERM) + ".log"),
                  "multi, resume download."));
  world_.Clear(name_);
  EXPECT_EQ(RunFetch(FetchArgs(md5, "fetch-last.log")), 0);
  EXPECT_EQ(Output(), ReadFile(Source()));
  EXPECT_TRUE(Has(ReadFile(dir_.path() + "fetch-last.log"), "multi, resume download."));
}

TEST_F(QelFetchWorld, KilledAtAnyMomentItNeverPutsAWrongFileInPlace) {
  const int64_t size = 72 * 1024 * 1024;  // checkpoints come every 30 MiB
  std::string md5 = world_.MakeFile(name_, size, 33);
  Slow(1024 * 1024);
  // Each moment is what the run's own log or its file shows; `record` is
  // the resume record the run began with.
  using RecordMap = std::map<int64_t, int64_t>;
  struct Moment {
    const char* what;
    std::function<bool(const std::string& log, const RecordMap& record)> reached;
    bool leavesRecord;  // taken again until its kill leaves a whole record
  };
  auto own_checkpoint = [&](const std::string& log, const RecordMap& record) {
    if (!Has(log, "start retry=[0]"))
      return false;
    RecordMap now = Record(size);
    return !now.empty() && now != record;
  };
  const Moment moments[] = {
      {"the temporary file is made",
       [](const std::string& log, const RecordMap&) { return Has(log, "multi, create tmp file="); },
       false},
      {"a fresh file's first checkpoint is written", own_checkpoint, true},
      {"a resumed run starts its ranges",
       [](const std::string& log, const RecordMap&) {
         return Has(log, "multi, resume download.") && Has(log, "start retry=[0]");
       },
       false},
      {"a resumed run writes a checkpoint of its own", own_checkpoint, false},
      {"every byte has arrived",
       [](const std::string& log, const RecordMap&) { return Has(log, "multi, finished, retry="); },
       false},
  };
  int run = 0;
  int resumed = 0;
  for (const Moment& moment : moments) {
    for (int tries = 0; tries < 5; ++tries) {
      SCOPED_TRACE(moment.what);
      RecordMap record = Record(size);
      std::string log = "fetch-" + std::to_string(++run) + ".log";
      pid_t pid = Start(FetchArgs(md5, log));
      ASSERT_TRUE(WaitUntil([&] {
        std::string text = ReadFile(dir_.path() + log);
        // A run that got to the end first has nothing left to kill.
        return moment.reached(text, record) || Has(text, "download success") ||
               Has(text, "is already downloaded");
      }));
      kill(pid, SIGKILL);
      int code = Wait(pid);
      EXPECT_TRUE(code == 128 + SIGKILL || code == 0) << code;
      // Either no file under the target name, or the right one.
      if (FileExists(FetchTarget())) {
        EXPECT_EQ(Output(), ReadFile(Source()));
        unlink(FetchTarget().c_str());  // the next moment starts over
        unlink(TempFile().c_str());
        break;
      }
      std::string text = ReadFile(dir_.path() + log);
      // A run that began with a whole record resumes from it.
      if (!record.empty() && Has(text, "start retry=[0]")) {
        EXPECT_TRUE(Has(text, "multi, resume download.")) << log;
      }
      resumed += Has(text, "multi, resume download.");
      if (!moment.leavesRecord || !Record(size).empty())
        break;
    }
  }
  world_.Clear(name_);
  EXPECT_EQ(RunFetch(FetchArgs(md5, "fetch-last.log")), 0);
  EXPECT_EQ(Output(), ReadFile(Source()));
  EXPECT_FALSE(FileExists(TempFile()));
  EXPECT_GE(resumed, 1) << "no killed run left a checkpoint to resume from";
}

TEST_F(QelFetchWorld, ASigtermEndsTheRenameRetriesAtOnce) {
  std::string md5 = world_.MakeFile(name_, 100000, 34);
  // A folder under the package's name: the fifteen renames would wait 120 s.
  ASSERT_TRUE(std::filesystem::create_directories(FetchTarget()));
  pid_t pid = Start(FetchArgs(md5));
  ASSERT_TRUE(WaitUntil([&] {
    return ReadFile(dir_.path() + "fetch.log").find("rename failed, try=1,") != std::string::npos;
  }));
  kill(pid, SIGTERM);
  int code = -1;
  // Far below the retries' two minutes; only a bound for a machine under load.
  ASSERT_EQ(WaitProcess(pid, 60000, &code), WaitResult::kExited);
  EXPECT_EQ(code, 13);
  EXPECT_EQ(ReadFile(dir_.path() + "fetch.log").find("rename failed, try=2,"), std::string::npos);
}

}  // namespace
}  // namespace ns_Drav
