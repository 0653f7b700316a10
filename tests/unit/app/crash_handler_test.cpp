/*
 * Runs a copy of the crash fixture as a child process with the test-crash switch and a sandbox
 * root set, then checks the signal it ended by, the key=value record its report callback wrote,
 * and the dump the handler leaves beside the program. Each test gets fresh temporary folders from
 * the fixture class: one for the program copy and its dump, one for the record, one as sandbox
 * root. The cases cover a fault in own code, a jump outside any image, an unwritable folder, a
 * planted link, a report that blocks and a report that faults again.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "integration/examples/run_program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The record file: key=value lines, and marker lines as keys of their own.
std::map<std::string, std::string> ReadRecord(const std::string& path) {
  std::map<std::string, std::string> record;
  std::istringstream in(ReadFile(path));
  std::string line;
  while (std::getline(in, line)) {
    size_t eq = line.find('=');
    // A line without '=' becomes a key with an empty value, so markers such as "waiting" can be
    // tested with count(); with npos, substr(0, npos) takes the whole line.
    record[line.substr(0, eq)] = eq == std::string::npos ? "" : line.substr(eq + 1);
  }
  return record;
}

std::string Hex16(uint64_t value) {
  char text[32];
  // Zero-padded to 16 upper-case hex digits, the form the dump uses for addresses; for example
  // 0x1f gives "0x000000000000001F".
  snprintf(text, sizeof(text), "0x%016" PRIX64, value);
  return text;
}

// A copy of the fixture in a folder of its own, so that its report lands
// there; the crash record goes to another folder.
class CrashHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The copy's name contains a space, and the dump path and the module name derived from it must
    // match exactly below.
    program_ = dir_.path() + "crash fixture";
    fs::copy_file(QEL_CRASH_FIXTURE, program_);
    fs::permissions(program_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    // The canonical form is what the record's module field is compared with, so a link or relative
    // part in the temporary path would break that equality.
    program_ = fs::canonical(program_).string();
    dump_ = program_ + ".dmp";
    record_ = out_.path() + "record";
  }

  ProgramEnd Run(const std::string& mode, const std::string& deadline_ms = "") {
    // Both variables are set only around this child's run; without a sandbox root the fixture's
    // trigger does not act, as TriggerActsOnlyInsideASandbox shows.
    ScopedEnv crash("QEL_TEST_CRASH", "1");
    ScopedEnv sandbox("QEL_SYSROOT", sysroot_.path().c_str());
    std::vector<std::string> argv = {program_, mode, record_};
    if (!deadline_ms.empty())
      argv.push_back(deadline_ms);
    return RunProgram(argv);
  }

  TempDir dir_;
  TempDir out_;
  TempDir sysroot_;
  std::string program_;
  std::string dump_;
  std::string record_;
};

TEST_F(CrashHandlerTest, FaultInOwnCodeIsLocatedReportedAndDumpedBesideTheProgram) {
  ProgramEnd end = Run("own");
  EXPECT_EQ(end.signal, SIGSEGV) << end.err;

  std::map<std::string, std::string> record = ReadRecord(record_);
  EXPECT_EQ(record["crash"], "1");
  EXPECT_EQ(record["code"], std::to_string(0xC0000005u));
  EXPECT_EQ(record["module"], program_);
  EXPECT_EQ(record["section"], ".text");
  uint64_t offset = std::stoull(record["offset"]);
  EXPECT_GT(offset, 0u);
  // The offset must lie inside the program image, bounded loosely at 64 << 20 = 67108864 bytes.
  EXPECT_LT(offset, 64u << 20);

  // A leading newline lets every expected line be searched as "\n" + line + "\n", so only whole
  // lines match, the first line included.
  std::string dump = "\n" + ReadFile(dump_);
  uint64_t address = std::stoull(record["address"]);
  for (const std::string& line :
       {"signal=11 SIGSEGV si_code=" + std::to_string(SEGV_MAPERR), std::string("code=0xC0000005"),
        "address=" + Hex16(address), "data address=" + Hex16(0), "module=" + program_,
        std::string("section=.text"), "offset=" + record["offset"], std::string("registers:"),
        "rip=" + Hex16(address), std::string("backtrace:"), std::string("memory map:")}) {
    EXPECT_NE(dump.find("\n" + line + "\n"), std::string::npos) << line << "\n" << dump;
  }
  // The first frame is the faulting function, the map lists the program.
  size_t frame = dump.find("\n#0 " + Hex16(address) + " ");
  ASSERT_NE(frame, std::string::npos) << dump;
  // The frame line without its leading newline; it must name the fixture's function that writes
  // through null.
  std::string first = dump.substr(frame + 1, dump.find('\n', frame + 1) - frame - 1);
  EXPECT_NE(first.find("WriteThroughNull"), std::string::npos) << first;
  // The program path must end some line after the "memory map:" heading.
  EXPECT_NE(dump.find(" " + program_ + "\n", dump.find("memory map:")), std::string::npos);
}

TEST_F(CrashHandlerTest, TriggerActsOnlyInsideASandbox) {
  ScopedEnv crash("QEL_TEST_CRASH", "1");
  ScopedEnv sandbox("QEL_SYSROOT", nullptr);
  // With QEL_SYSROOT unset the trigger does nothing, so the fixture falls through to its exit code
  // 4 and no dump is written.
  ProgramEnd end = RunProgram({program_, "own", record_});
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(end.status, 4);
  EXPECT_FALSE(fs::exists(dump_));
}

TEST_F(CrashHandlerTest, JumpOutsideEveryImageLeavesModuleUnknownAndStillDumps) {
  ProgramEnd end = Run("nowhere");
  EXPECT_EQ(end.signal, SIGSEGV) << end.err;
  std::map<std::string, std::string> record = ReadRecord(record_);
  EXPECT_EQ(record["crash"], "1");
  EXPECT_NE(record["address"], "0");
  // An address in no image is reported with "-" for module and section and an offset of 0, in both
  // the record and the dump.
  EXPECT_EQ(record["module"], "-");
  EXPECT_EQ(record["section"], "-");
  EXPECT_EQ(record["offset"], "0");
  std::string dump = ReadFile(dump_);
  EXPECT_NE(dump.find("\nmodule=-\nsection=-\noffset=0\n"), std::string::npos) << dump;
}

// Rights on the folder hold for the fixture: as root it gives root up
// before it faults.
TEST_F(CrashHandlerTest, ReadOnlyFolderLeavesNoDumpButTheCrashIsReported) {
  // out_ stays writable so the record still lands; dir_ loses every write bit, so the dump beside
  // the program cannot be created once the fixture has dropped root.
  fs::permissions(out_.path(), fs::perms::all);
  fs::permissions(dir_.path(), fs::perms::owner_read | fs::perms::owner_exec |
                                   fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
  ProgramEnd end = Run("unprivileged");
  EXPECT_EQ(end.signal, SIGSEGV) << end.err;
  EXPECT_EQ(ReadRecord(record_)["crash"], "1");
  // symlink_status, so that even a dangling link at the dump path would count as present.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dump_)));
}

TEST_F(CrashHandlerTest, LinkPlantedAtTheDumpPathIsReplacedNotFollowed) {
  std::string target = out_.path() + "target";
  WriteFile(target, "untouched");
  // The dump path is a link to a file holding "untouched"; afterwards that target must be
  // unchanged and the dump path a regular file that starts with the signal line.
  fs::create_symlink(target, dump_);
  ProgramEnd end = Run("own");
  EXPECT_EQ(end.signal, SIGSEGV) << end.err;
  EXPECT_EQ(ReadFile(target), "untouched");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dump_)));
  EXPECT_EQ(ReadFile(dump_).rfind("signal=11 SIGSEGV ", 0), 0u);
}

// The report waits for a lock the faulting code holds: the deadline ends
// the process. Bounded by the test's own timeout, not by a time here.
TEST_F(CrashHandlerTest, ReportThatBlocksIsCutShortByTheDeadline) {
  // With a 2000 ms deadline the blocked report is ended by SIGKILL, after the record, the
  // "waiting" marker and the dump were already written.
  ProgramEnd end = Run("block", "2000");
  EXPECT_EQ(end.signal, SIGKILL) << end.err;
  std::map<std::string, std::string> record = ReadRecord(record_);
  EXPECT_EQ(record["crash"], "1");
  EXPECT_TRUE(record.count("waiting"));
  EXPECT_NE(ReadFile(dump_).find("\nsection=.text\n"), std::string::npos);
}

// A fault inside the report ends the process by that fault, long before
// the (hour-long) deadline.
TEST_F(CrashHandlerTest, SecondFaultInsideTheReportEndsTheProcessAtOnce) {
  ProgramEnd end = Run("refault", "3600000");
  EXPECT_EQ(end.signal, SIGSEGV) << end.err;
  std::map<std::string, std::string> record = ReadRecord(record_);
  EXPECT_EQ(record["crash"], "1");
  // No "survived" marker shows that the report never returned from its second fault.
  EXPECT_FALSE(record.count("survived"));
}

}  // namespace
