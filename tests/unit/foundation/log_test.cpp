/*
 * Tests simpleLog, the file logger, against the real file system. Init moves the previous run's
 * file to a dated backup and prunes old backups of the same family, as IsLogFamilyName defines it.
 * Each test calls Init before logging. Other tests cover the line layout and writes that never
 * follow links, fail quietly and never interleave across threads. The helpers read lines back, set
 * modification times so a test controls which backups count as oldest, and compute today's local
 * date as the backup names spell it.
 */
#include "foundation/log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <thread>

#include "platform/file_system.h"
#include "platform/log_system.h"
#include "support/temp_dir.h"

namespace {

// Splits the file's text into lines, without their newlines.
std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(ReadFile(path));
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// Sets both the access and modification times, down to nanoseconds, on the path itself rather than
// a link's target, so links, FIFOs and folders can be given an age too.
void SetMtime(const std::string& path, time_t when, long ns = 0) {
  struct timespec times[2] = {{when, ns}, {when, ns}};
  utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Uses lstat, so a link counts as existing without being followed.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Gives today's local date in the YYYY-MM-DD form that backup names carry.
std::string Today() {
  time_t now = time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char date[16];
  strftime(date, sizeof(date), "%Y-%m-%d", &t);
  return date;
}

TEST(Log, LineFormat) {
  TempDir dir;
  simpleLog log(dir.path() + "hvQEL.log", RealLogSystem());
  log.Init();
  simpleLog::Log(&log, kLogInfo, "[INFO] start, fork=[%d].", 0);
  // The %lld with 1 << 40 checks that 64-bit arguments pass through the formatting intact.
  simpleLog::Log(&log, kLogError, "[ERROR] %s, n=[%lld]!", "x", 1LL << 40);
  std::vector<std::string> lines = Lines(dir.path() + "hvQEL.log");
  ASSERT_EQ(lines.size(), 2u);
  // Each line is a bracketed local date and time, then the writer's kernel thread id, a dash and
  // the message. The hour may have one or two digits.
  std::string tid = std::to_string(syscall(SYS_gettid));
  std::regex stamp(R"(\[\d{4}-\d{2}-\d{2} [12]?\d:\d{2}:\d{2}\] )" + tid + " - (.*)");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[0], m, stamp)) << lines[0];
  EXPECT_EQ(m[1], "[INFO] start, fork=[0].");
  ASSERT_TRUE(std::regex_match(lines[1], m, stamp)) << lines[1];
  EXPECT_EQ(m[1], "[ERROR] x, n=[1099511627776]!");
}

// The hour has no leading zero; minutes and seconds always have two digits.
TEST(Log, HourWithoutLeadingZero) {
  time_t now = time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  // A zone in which it is now 5 o'clock.
  int offset = (utc.tm_hour - 5 + 24) % 24;
  // A POSIX TZ offset is subtracted from UTC, so this offset puts local time at 5 o'clock now. For
  // example, UTC hour 14 gives offset 9 and 14 - 9 = 5, while UTC hour 3 gives 22 and 3 - 22 + 24
  // = 5.
  std::string zone = "QEL" + std::to_string(offset);
  ScopedEnv tz("TZ", zone.c_str());
  // tzset makes localtime use the new TZ value.
  tzset();
  TempDir dir;
  simpleLog log(dir.path() + "a.log", RealLogSystem(), false);
  log.Init();
  simpleLog::Log(&log, kLogInfo, "x");
  std::string line = ReadFile(dir.path() + "a.log");
  EXPECT_TRUE(std::regex_search(line, std::regex(R"(^\[\d{4}-\d{2}-\d{2} 5:\d{2}:\d{2}\] )")))
      << line;
}

TEST(Log, EachRunOnOneDayGetsTheNextBackupName) {
  TempDir dir;
  std::string path = dir.path() + "hvQEL.log";
  // Each run's Init moves the existing file aside: first to today's plain backup name, then to the
  // _1 and _2 names. The fourth run's lines stay in the current file.
  for (int run = 0; run < 4; ++run) {
    simpleLog log(path, RealLogSystem());
    log.Init();
    simpleLog::Log(&log, kLogInfo, "run %d", run);
  }
  std::string day = Today();
  EXPECT_EQ(ListFiles(dir.path(), false, false),
            (std::vector<std::string>{path, dir.path() + "hvQEL_" + day + ".log",
                                      dir.path() + "hvQEL_" + day + "_1.log",
                                      dir.path() + "hvQEL_" + day + "_2.log"}));
  EXPECT_NE(ReadFile(dir.path() + "hvQEL_" + day + "_2.log").find("run 2"), std::string::npos);
  EXPECT_NE(ReadFile(path).find("run 3"), std::string::npos);
}

TEST(Log, PruningKeepsFiveOfTheFamilyAndNothingElseIsTouched) {
  TempDir dir;
  const std::string d = dir.path();
  // Seven files of the family (the current file included), oldest first.
  std::vector<std::string> family = {"hvQEL_2026-01-01.log",
                                     "hvQEL_2026-01-02.log",
                                     "hvQEL_2026-01-03.log",
                                     "hvQEL_2026-01-04.log",
                                     "hvQEL_2026-01-05.log",
                                     "hvQEL_2026-01-06.log",
                                     "hvQEL.log"};
  for (size_t i = 0; i < family.size(); ++i) {
    WriteFile(d + family[i], family[i]);
    SetMtime(d + family[i], 1700000000 + static_cast<time_t>(i) * 100);
  }
  // The other family, older than all of them, and a folder.
  for (int i = 0; i < 3; ++i) {
    std::string fork = d + "hvForkQEL_2025-01-0" + std::to_string(i + 1) + ".log";
    WriteFile(fork, "fork");
    SetMtime(fork, 1600000000 + i);
  }
  mkdir((d + "hvQEL_folder.log").c_str(), 0700);

  simpleLog log(d + "hvQEL.log", RealLogSystem());
  // Init renames the current file to today's backup, then prunes the family by modification time
  // down to five files: today's backup plus the four newest dated ones. The two oldest go, and no
  // new current file exists until something is logged.
  log.Init();

  // This listing includes folders, which appear with a trailing slash.
  std::vector<std::string> left = ListFiles(d, false, true);
  auto has = [&](const std::string& name) {
    return std::find(left.begin(), left.end(), d + name) != left.end();
  };
  EXPECT_FALSE(has(family[0]));
  EXPECT_FALSE(has(family[1]));
  for (size_t i = 2; i < 6; ++i)
    EXPECT_TRUE(has(family[i])) << family[i];
  EXPECT_FALSE(has("hvQEL.log"));  // renamed to today's backup
  EXPECT_TRUE(has("hvQEL_" + Today() + ".log"));
  EXPECT_TRUE(has("hvForkQEL_2025-01-01.log"));
  EXPECT_TRUE(has("hvQEL_folder.log/"));
}

// Only the current file and the backup names the log writes belong to its
// family; neighbours that merely contain its stem and extension do not.
TEST(Log, FamilyIsTheFileAndItsDatedBackups) {
  // A family name is the log's stem, optionally followed by _YYYY-MM-DD and then an optional _N
  // counter that is not zero, ending in the log's own extension. The comparison is case-sensitive.
  struct Case {
    const char* name;
    bool family;
  } cases[] = {
      {"a.log", true},
      {"a_2026-01-02.log", true},
      {"a_2026-01-02_1.log", true},
      {"a_2026-01-02_17.log", true},
      {"ba.log", false},
      {"notes_a.log", false},
      {"report1.log", false},
      {"a.log.1", false},
      {"a_2026-01-02.log.gz", false},
      {"a_2026-01-02.txt", false},
      {"a_2026-1-02.log", false},
      {"a_20260102.log", false},
      {"a_2026-01-02_.log", false},
      {"a_2026-01-02_0.log", false},
      {"a_2026-01-02_x.log", false},
      {"a_2026-01-02_1_2.log", false},
      {"a__2026-01-02.log", false},
      {"A_2026-01-02.log", false},
      {"xa_2026-01-02.log", false},
      {"a_notes.log", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsLogFamilyName("/var/log/qel/a.log", c.name), c.family) << c.name;
  // A log without extension, and a stem that itself looks dated.
  EXPECT_TRUE(IsLogFamilyName("/x/trace", "trace_2026-01-02_3"));
  EXPECT_FALSE(IsLogFamilyName("/x/trace", "trace_2026-01-02.log"));
  EXPECT_TRUE(IsLogFamilyName("/x/a_2026-01-02.log", "a_2026-01-02_2026-03-04.log"));
  EXPECT_FALSE(IsLogFamilyName("/x/a_2026-01-02.log", "a_2026-01-02_1.log"));
}

TEST(Log, PruneLeavesTheNeighboursOfAnyLogAlone) {
  TempDir dir;
  const std::string d = dir.path();
  // Older than every backup, so that a prune by substring took them first.
  std::vector<std::string> neighbours = {"ba.log", "notes_a.log", "report1.log", "a.log.bak"};
  for (size_t i = 0; i < neighbours.size(); ++i) {
    WriteFile(d + neighbours[i], "keep");
    SetMtime(d + neighbours[i], 1600000000 + static_cast<time_t>(i));
  }
  // Another user's file beside ours.
  if (geteuid() == 0) {
    // When run as root, one neighbour is handed to a different owner, so pruning must also leave
    // another user's file alone.
    EXPECT_EQ(chown((d + "report1.log").c_str(), 65534, 65534), 0);
  }
  std::vector<std::string> family = {"a_2026-01-01.log",
                                     "a_2026-01-01_1.log",
                                     "a_2026-01-02.log",
                                     "a_2026-01-03.log",
                                     "a_2026-01-03_1.log",
                                     "a_2026-01-04.log",
                                     "a.log"};
  for (size_t i = 0; i < family.size(); ++i) {
    WriteFile(d + family[i], family[i]);
    SetMtime(d + family[i], 1700000000 + static_cast<time_t>(i) * 100);
  }
  simpleLog log(d + "a.log", RealLogSystem());
  // After Init, today's backup and the four newest dated files make five. The two oldest go,
  // including the one with a counter suffix.
  log.Init();
  for (const std::string& name : neighbours)
    EXPECT_TRUE(Exists(d + name)) << name;
  EXPECT_FALSE(Exists(d + family[0]));
  EXPECT_FALSE(Exists(d + family[1]));
  for (size_t i = 2; i < 6; ++i)
    EXPECT_TRUE(Exists(d + family[i])) << family[i];
  EXPECT_TRUE(Exists(d + "a_" + Today() + ".log"));
}

// Runs that end within one second are told apart by the nanoseconds.
TEST(Log, TenRunsAQuarterSecondApartLeaveTheNewestFive) {
  TempDir dir;
  const std::string path = dir.path() + "hvQEL.log";
  const time_t base = 1700000000;
  std::vector<std::string> lines;
  for (int run = 0; run < 10; ++run) {
    simpleLog log(path, RealLogSystem());
    log.Init();
    simpleLog::Log(&log, kLogInfo, "run %d", run);
    // Run r gets base + r / 4 seconds plus (r % 4) × 250 ms. For example, run 5 gets base + 1 s
    // and 250 ms, so runs 0 to 3 share one second and only the nanoseconds order them. The next
    // run's Init then backs the file up and prunes.
    SetMtime(path, base + run / 4, (run % 4) * 250000000L);
  }
  std::vector<std::string> left = ListFiles(dir.path(), false, false);
  // Five backups and the file of the last run.
  ASSERT_EQ(left.size(), 6u);
  std::string kept;
  for (const std::string& file : left)
    kept += ReadFile(file);
  // The runs from 4 on survive: run 9 in the current file and runs 4 to 8 in the five backups,
  // while runs 0 to 3 were pruned as the oldest.
  for (int run = 0; run < 10; ++run) {
    bool present = kept.find("run " + std::to_string(run) + "\n") != std::string::npos;
    EXPECT_EQ(present, run >= 4) << run;
  }
}

// A link or any other non-file named like a backup is neither counted nor
// deleted: with it the family of five plain files stays whole.
TEST(Log, OnlyPlainFilesAreCountedOrDeleted) {
  TempDir dir;
  const std::string d = dir.path();
  WriteFile(d + "victim", "precious");
  SetMtime(d + "victim", 1500000000);
  // The link, the FIFO and the folder carry backup names and the oldest times, and the link's own
  // time is set, not its target's. None of them counts toward the five, so no plain file is pruned
  // and none of them is deleted.
  ASSERT_EQ(symlink((d + "victim").c_str(), (d + "a_2020-01-01.log").c_str()), 0);
  SetMtime(d + "a_2020-01-01.log", 1500000000);
  ASSERT_EQ(mkfifo((d + "a_2020-01-02.log").c_str(), 0600), 0);
  SetMtime(d + "a_2020-01-02.log", 1500000001);
  ASSERT_EQ(mkdir((d + "a_2020-01-03.log").c_str(), 0700), 0);
  SetMtime(d + "a_2020-01-03.log", 1500000002);
  std::vector<std::string> family = {"a_2026-01-01.log", "a_2026-01-02.log", "a_2026-01-03.log",
                                     "a_2026-01-04.log", "a.log"};
  for (size_t i = 0; i < family.size(); ++i) {
    WriteFile(d + family[i], family[i]);
    SetMtime(d + family[i], 1700000000 + static_cast<time_t>(i));
  }
  simpleLog log(d + "a.log", RealLogSystem());
  log.Init();
  for (const char* odd : {"a_2020-01-01.log", "a_2020-01-02.log", "a_2020-01-03.log"})
    EXPECT_TRUE(Exists(d + odd)) << odd;
  EXPECT_EQ(ReadFile(d + "victim"), "precious");
  // All four dated plain files survive, because together with today's backup they make exactly
  // five.
  for (size_t i = 0; i + 1 < family.size(); ++i)
    EXPECT_TRUE(Exists(d + family[i])) << family[i];
  EXPECT_TRUE(Exists(d + "a_" + Today() + ".log"));
}

// An unreachable folder, a null logger and an empty path must all be survived without a crash;
// reaching the end is the whole check.
TEST(Log, UnwritablePathDropsLinesQuietly) {
  simpleLog log("/nonexistent-folder/qel/hvQEL.log", RealLogSystem());
  log.Init();
  simpleLog::Log(&log, kLogInfo, "lost");
  simpleLog::Log(nullptr, kLogInfo, "nowhere");
  simpleLog empty("", RealLogSystem());
  empty.Init();
  simpleLog::Log(&empty, kLogInfo, "lost too");
  SUCCEED();
}

TEST(Log, NeverWritesThroughALink) {
  TempDir dir;
  std::string victim = dir.path() + "victim";
  WriteFile(victim, "precious\n");
  // The log's path is a link to another file, and nothing may be appended to that file.
  symlink(victim.c_str(), (dir.path() + "hvQEL.log").c_str());
  simpleLog log(dir.path() + "hvQEL.log", RealLogSystem(), false);
  log.Init();
  simpleLog::Log(&log, kLogInfo, "[INFO] should not land");
  EXPECT_EQ(ReadFile(victim), "precious\n");
}

TEST(Log, LinesOfManyThreadsNeverInterleave) {
  TempDir dir;
  simpleLog log(dir.path() + "t.log", RealLogSystem(), false);
  log.Init();
  std::vector<std::thread> threads;
  // Eight threads each write 200 lines whose payload is one letter repeated 200 times. The
  // backreference in the pattern rejects any line that mixes two writers' letters.
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&log, t] {
      std::string payload(200, static_cast<char>('a' + t));
      for (int i = 0; i < 200; ++i)
        simpleLog::Log(&log, kLogInfo, "[INFO] t=[%d] %s.", t, payload.c_str());
    });
  }
  for (std::thread& th : threads)
    th.join();
  std::vector<std::string> lines = Lines(dir.path() + "t.log");
  // 8 × 200 = 1600 lines, so no line was lost or merged into another.
  ASSERT_EQ(lines.size(), 1600u);
  std::regex shape(R"(\[[^\]]+\] \d+ - \[INFO\] t=\[(\d)\] ([a-h])\2{199}\.)");
  for (const std::string& line : lines)
    ASSERT_TRUE(std::regex_match(line, shape)) << line;
}

}  // namespace
