// The installer run whole against the test world in a machine sandbox:
// qel-installer Silent=1 with its standard error, its log and the
// installed products at hand.
#ifndef QEL_TESTS_INTEGRATION_INSTALLER_SILENT_INSTALL_FIXTURE_H_
#define QEL_TESTS_INTEGRATION_INSTALLER_SILENT_INSTALL_FIXTURE_H_

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "engine/file_calls.h"
#include "engine/resume_record.h"
#include "foundation/json_object.h"
#include "install/prerequisites.h"
#include "install/qel_mgr.h"
#include "machine/installed_products.h"
#include "machine/system_info.h"
#include "run_tool.h"
#include "support/big_package.h"
#include "support/service_world.h"
#include "support/sysroot.h"
#include "support/world.h"

constexpr const char* kProduct = "vantorix-setup";
constexpr int kProductId = 5793;
constexpr int kDependentId = 6021;
// A package large enough for checkpoints (see SilentResume).
constexpr const char* kBigPackage = "vantorix-setup-big";

struct RunEnd {
  int code = -1;
  std::string err;
};

class SilentInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(world_.Load(&error)) << error;
    ClearWorld();
  }
  void TearDown() override { ClearWorld(); }

  void ClearWorld() {
    Runtime("clear", "{}");
    world_.Clear(kProduct);
    world_.Clear("velmora-setup");
    world_.Clear("xml/vantorix_demo.xml");
    world_.Clear(kBigPackage);
  }
  // The CDN's /__world/runtime control path: keys the runtime document
  // answers instead of the computed ones.
  void Runtime(const std::string& what, const std::string& body) const {
    std::string path = "/__world/runtime" + (what.empty() ? "" : "/" + what);
    world_http::Request(world_.HttpUrl(path), body);
  }

  // A copy of the built installer pointed at the world.
  std::string Installer() {
    std::string out = box_->Path("/qel-installer");
    if (!std::filesystem::exists(out)) {
      std::vector<std::string> argv{"python3", QEL_CONFIGURE_INSTALLER, "--fast-waits"};
      argv.insert(argv.end(), configure_.begin(), configure_.end());
      argv.insert(argv.end(), {getenv("QEL_WORLD_STATE"), BinPath("qel-installer"), out});
      ToolResult made = RunTool(argv);
      EXPECT_EQ(made.code, 0) << made.err;
    }
    return out;
  }

  pid_t Start(const std::vector<std::string>& args) {
    std::vector<std::string> argv{Installer()};
    argv.insert(argv.end(), args.begin(), args.end());
    SpawnOptions options;
    options.stderr_path = box_->Path("/stderr-" + std::to_string(++runs_));
    pid_t pid = 0;
    int error = 0;
    EXPECT_TRUE(SpawnProcess(argv, options, &pid, &error)) << error;
    return pid;
  }
  RunEnd Wait(pid_t pid) {
    RunEnd end;
    // Only a bound for a hang; every run ends on its own far sooner.
    EXPECT_EQ(WaitProcess(pid, 600000, &end.code), WaitResult::kExited);
    end.err = ReadFile(box_->Path("/stderr-" + std::to_string(runs_)));
    return end;
  }
  RunEnd Run(const std::vector<std::string>& args = {"Silent=1", "Lang=en"}) {
    return Wait(Start(args));
  }

  // The log's messages, without their time stamps.
  std::vector<std::string> Messages(const char* log = "hvQEL.log") const {
    std::vector<std::string> lines;
    std::string text = ReadFile(box_->Path("/tmp/Halvern/QEL/") + log);
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find('\n', at);
      std::string line = text.substr(at, end - at);
      size_t dash = line.find(" - ");
      lines.push_back(dash == std::string::npos ? line : line.substr(dash + 3));
      at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
  }
  size_t Count(const std::string& prefix, const char* log = "hvQEL.log") const {
    std::vector<std::string> lines = Messages(log);
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
  }
  // Each of `prefixes` begins a log line, in this order.
  void ExpectInOrder(const std::vector<std::string>& prefixes,
                     const char* log = "hvQEL.log") const {
    std::vector<std::string> lines = Messages(log);
    auto at = lines.begin();
    for (const std::string& prefix : prefixes) {
      at = std::find_if(at, lines.end(),
                        [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
      ASSERT_NE(at, lines.end()) << "no line \"" << prefix << "\" in its place";
      ++at;
    }
  }
  bool WaitUntil(const std::function<bool()>& reached) const {
    auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!reached()) {
      if (std::chrono::steady_clock::now() > give_up)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  std::vector<std::string> Versions(int product_id) const {
    return InstalledProducts("Halvern").GetAllProductInstalledVersions(product_id);
  }
  // The sandbox is one volume, the system's: packages and the run state go
  // to the public folder there.
  std::string SaveFolder() const { return box_->Path("/var/lib/Halvern/"); }
  std::string RunStateFile() const { return SaveFolder() + "QEL_DOWNTASK_5793.xml"; }
  std::vector<std::string> SavedFiles() const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(SaveFolder(), error))
      names.push_back(entry.path().filename());
    return names;
  }

  // A fresh machine for each run that needs one.
  void NewMachine() {
    box_.reset();
    box_ = std::make_unique<SysrootSandbox>();
  }

  std::unique_ptr<SysrootSandbox> box_ = std::make_unique<SysrootSandbox>();
  TestWorld world_;
  int runs_ = 0;
  std::vector<std::string> configure_;  // more options of configure-installer
};

#endif  // QEL_TESTS_INTEGRATION_INSTALLER_SILENT_INSTALL_FIXTURE_H_
