// What the tests of qel-fetch share: the tool run as a child process against
// the test world, with its output, log and files in the test's folder.
#ifndef QEL_TESTS_INTEGRATION_ENGINE_QEL_FETCH_WORLD_H_
#define QEL_TESTS_INTEGRATION_ENGINE_QEL_FETCH_WORLD_H_

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/resume_record.h"
#include "engine_world.h"
#include "platform/process.h"

namespace ns_Drav {

class QelFetchWorld : public EngineWorldTest {
 protected:
  pid_t Start(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {std::string(QEL_BIN_DIR) + "/qel-fetch"};
    argv.insert(argv.end(), args.begin(), args.end());
    SpawnOptions options;
    options.stdin_path = "/dev/null";
    options.stdout_path = dir_.path() + "out.txt";
    options.stderr_path = dir_.path() + "err.txt";
    pid_t pid = 0;
    int error = 0;
    EXPECT_TRUE(SpawnProcess(argv, options, &pid, &error)) << error;
    return pid;
  }
  int Wait(pid_t pid) {
    int code = -1;
    if (WaitProcess(pid, 120000, &code) != WaitResult::kExited) {
      ADD_FAILURE() << "qel-fetch did not end";
      kill(pid, SIGKILL);
      WaitProcess(pid, -1, &code);
    }
    return code;
  }
  int RunFetch(const std::vector<std::string>& args) { return Wait(Start(args)); }

  // `log` names the run's own log in the test's folder.
  std::vector<std::string> FetchArgs(const std::string& md5, const std::string& log = "fetch.log") {
    return {"--md5",
            md5,
            "--log",
            dir_.path() + log,
            world_.HttpUrl("/files/" + name_),
            dir_.path() + "out"};
  }
  std::string FetchTarget() const { return dir_.path() + "out/" + name_; }
  std::string Output() const { return ReadFile(FetchTarget()); }
  std::string TempFile() const { return dir_.path() + "out/" + name_ + ".~P2S"; }
  // The resume record the temporary file holds now; empty without a whole one.
  std::map<int64_t, int64_t> Record(int64_t size) const {
    std::map<int64_t, int64_t> record;
    if (!ReadResumeRecord(PlatformFileCalls(), TempFile(), size, false, &record))
      record.clear();
    return record;
  }
  static bool Has(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
  }
};

}  // namespace ns_Drav

#endif  // QEL_TESTS_INTEGRATION_ENGINE_QEL_FETCH_WORLD_H_
