// crash_fixture MODE OUT [DEADLINE_MS]: installs the crash handler, whose
// report writes the crash record to OUT, and faults.
//   own:      a write through null in the installer's own code
//   nowhere:  a jump into the heap, which belongs to no image
//   unprivileged: as own, after giving up root (so folder rights hold)
//   block:    the fault happens under a lock that the report then wants
//   refault:  the report faults again after writing the record
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>

#include "app/crash_handler.h"
#include "app/crash_trigger.h"

namespace {

std::mutex g_held;

void WriteRecord(const std::string& path, const CrashRecord& record) {
  std::ofstream out(path);
  out << "crash=" << record.crash << "\ncode=" << record.code << "\naddress=" << record.address
      << "\nmodule=" << record.module << "\nsection=" << record.section
      << "\noffset=" << record.offset << "\n";
}

void Append(const std::string& path, const char* line) {
  std::ofstream(path, std::ios::app) << line << "\n";
}

void GiveUpRoot() {
  if (geteuid() != 0)
    return;
  if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
    _exit(5);
  prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);  // keeps /proc/self readable
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3)
    return 2;
  const std::string mode = argv[1];
  const std::string out = argv[2];
  CrashHandlerOptions options;
  if (argc > 3)
    options.deadline_ms = atoi(argv[3]);
  options.report = [mode, out](const CrashRecord& record) {
    WriteRecord(out, record);
    if (mode == "block") {
      Append(out, "waiting");
      g_held.lock();
    }
    if (mode == "refault") {
      MaybeCrashForTest();
      Append(out, "survived");
    }
  };
  if (!InstallCrashHandler(options))
    return 3;
  if (mode == "unprivileged")
    GiveUpRoot();
  if (mode == "own" || mode == "unprivileged" || mode == "refault") {
    MaybeCrashForTest();
  } else if (mode == "block") {
    MaybeCrashForTest([](const std::function<void()>& fault) {
      std::lock_guard<std::mutex> lock(g_held);
      fault();
    });
  } else if (mode == "nowhere") {
    auto* data = new unsigned char[64]();
    reinterpret_cast<void (*)()>(data)();
  }
  return 4;  // no fault happened
}
