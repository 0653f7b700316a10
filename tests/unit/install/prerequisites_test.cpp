/*
 * Unit tests for the .NET prerequisite checks, run against a sandboxed registry and filesystem.
 * The registry tests write framework setup keys or policy keys, then ask IsDotNetInstalled or
 * IsDotNet2Registered. The fixture tests serve the fake checker program and its configuration as
 * resources through RuntimeCheckOptions, so that IsDotNetReady writes both into a folder, runs the
 * checker and removes the files. The fake checker writes what it saw into the file named by
 * QEL_FAKE_CHECKER_OUT and takes its exit code and delay from other environment variables. Each
 * test reads that file back to learn whether the checker ran and with what.
 */
#include "install/prerequisites.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/known_folders.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "support/sysroot.h"

namespace {

// The setup path ends in a backslash so that a version subkey such as "v4\\Full" can be appended
// directly.
constexpr const char* kSetup = "Software\\Microsoft\\NET Framework Setup\\NDP\\";
constexpr const char* kFramework = "SOFTWARE\\Microsoft\\.NETFramework";
// This is the configuration text handed to the checker. Tests search for it in the checker's
// report to prove that the checker ran beside the written file.
constexpr const char* kConfig = "<configuration><startup/></configuration>\n";

// A framework setup key: Install as a DWORD (or a string when `install_text`
// is set) and Version.
struct SetupKey {
  std::string path;
  uint32_t install = 1;
  std::string version;
  // When this is non-null, Install is written as a string instead of a DWORD. The "Install as
  // text" case shows that a string Install never counts as installed, even when it reads "1".
  const char* install_text = nullptr;
};

// ASSERT_TRUE inside a void helper only returns from the helper on failure, so the calling test
// carries on.
void WriteSetupKey(const SetupKey& k) {
  RegKey key;
  ASSERT_TRUE(key.Create(RegRoot::kLocalMachine, kSetup + k.path));
  if (k.install_text)
    key.WriteString("Install", k.install_text);
  else
    key.WriteDword("Install", k.install);
  if (!k.version.empty())
    key.WriteString("Version", k.version);
}

// Creates the policy subkey for the given version and sets InstallRoot. The v1.1 and empty-root
// cases show that registration needs both a 2.0 policy and a non-empty root.
void Register2(const char* policy, const char* root) {
  RegKey key;
  ASSERT_TRUE(key.Create(RegRoot::kLocalMachine, std::string(kFramework) + "\\policy\\" + policy));
  RegKey framework;
  ASSERT_TRUE(framework.Create(RegRoot::kLocalMachine, kFramework));
  framework.WriteString("InstallRoot", root);
}

TEST(RuntimeRegistry, InstalledByTheSetupKeys) {
  const SetupKey v4{"v4\\Full", 1, "4.8.04084"};
  const SetupKey v35{"v3.5", 1, "3.5.30729.4926"};
  const SetupKey v2{"v2.0.50727", 1, "2.0.50727.4927"};
  // Framework 4 meets only 4.x minimums, and only through its Full subkey. 3.5 also meets 2.0, but
  // 2.0 does not meet 3.0. 1.1 and 5.0 are never met, and a minimum that is not a version fails. A
  // missing Version reads as minor 0, so 4.0 is still met.
  const struct Case {
    const char* name;
    std::vector<SetupKey> keys;
    const char* min;
    bool installed;
  } cases[] = {
      {"4.5 with framework 4.8", {v4}, "4.5", true},
      {"4.8 with framework 4.8", {v4}, "4.8", true},
      {"4.9 with framework 4.8", {v4}, "4.9", false},
      {"3.5 with only framework 4", {v4}, "3.5", false},
      {"2.0 with only framework 4", {v4}, "2.0", false},
      {"3.5 with 3.5", {v35}, "3.5", true},
      {"2.0 with 3.5: a lower major", {v35}, "2.0", true},
      {"3.6 with 3.5", {v35}, "3.6", false},
      {"3.0 with 2.0", {v2}, "3.0", false},
      {"1.1 never", {v4, v35, v2}, "1.1", false},
      {"5.0 never", {v4, v35, v2}, "5.0", false},
      {"not a version", {v4}, "x", false},
      {"v1.1.4322 is not a framework key", {{"v1.1.4322", 1, "2.5.0"}}, "2.0", false},
      {"v4.0 counts as 4 with its Full key", {{"v4.0\\Full", 1, "4.6.0"}}, "4.5", true},
      {"Install 0", {{"v4\\Full", 0, "4.8.04084"}}, "4.5", false},
      {"Install as text", {{"v4\\Full", 0, "4.8.04084", "1"}}, "4.5", false},
      {"framework 4 without its Full key", {{"v4", 1, "4.8.04084"}}, "4.5", false},
      {"no version: minor 0", {{"v4\\Full", 1, ""}}, "4.0", true},
      {"nothing installed", {}, "4.0", false},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh sandbox, so keys written for one case never reach the next.
    SysrootSandbox box;
    for (const SetupKey& key : c.keys)
      WriteSetupKey(key);
    EXPECT_EQ(IsDotNetInstalled(c.min), c.installed) << c.name;
  }
}

TEST(RuntimeRegistry, TwoPointZeroRegistration) {
  const struct Case {
    const char* policy;
    const char* root;
    bool registered;
  } cases[] = {
      {"v2.0", "/opt/rt/", true},
      {"v2.0.50727", "/opt/rt/", true},
      {"v1.1", "/opt/rt/", false},
      {"v2.0", "", false},
  };
  for (const Case& c : cases) {
    SysrootSandbox box;
    Register2(c.policy, c.root);
    EXPECT_EQ(IsDotNet2Registered(), c.registered) << c.policy << " [" << c.root << "]";
  }
  // With no keys at all, the 2.0 registration check is false.
  SysrootSandbox empty;
  EXPECT_FALSE(IsDotNet2Registered());
}

// The checker runs: the fake checker carried as resource EXE/105 and written
// into a folder of the sandbox.
class RuntimeChecker : public ::testing::Test {
 protected:
  // read_resource answers kMissing for any name absent from resources_. Erasing an entry therefore
  // stands for an installer that lacks that resource.
  RuntimeChecker() {
    folder_ = box_.Path("/check/");
    std::filesystem::create_directories(folder_);
    // QEL_FAKE_CHECKER names the built fake checker; its bytes become the checker resource.
    resources_[kCheckerResource] = ReadFile(QEL_FAKE_CHECKER);
    resources_[kCheckerConfigResource] = kConfig;
    options_.folder = folder_;
    options_.read_resource = [this](std::string_view name, std::string* bytes) {
      auto it = resources_.find(std::string(name));
      if (it == resources_.end())
        return ResourceStatus::kMissing;
      *bytes = it->second;
      return ResourceStatus::kOk;
    };
  }

  // What the checker reported of its runs.
  std::string Seen() const { return ReadFile(out_); }
  // symlink_status is used so that a link left in place counts as present even when its target is
  // missing. Both the checker and its configuration must be gone.
  bool CheckerFilesGone() const {
    std::error_code error;
    return !std::filesystem::exists(std::filesystem::symlink_status(folder_ + kCheckerFileName)) &&
           !std::filesystem::exists(
               std::filesystem::symlink_status(folder_ + kCheckerConfigFileName));
  }

  SysrootSandbox box_;
  std::string folder_;
  // Members are initialised in declaration order, so box_ exists before its path is taken here,
  // and out_ exists before out_env_ exports it.
  std::string out_ = box_.Path("/checker.out");
  ScopedEnv out_env_{"QEL_FAKE_CHECKER_OUT", out_.c_str()};
  std::map<std::string, std::string> resources_;
  RuntimeCheckOptions options_;
};

TEST_F(RuntimeChecker, TwoPointZeroTakesTheCheckersVerdict) {
  // For minimum 2.0 with both resources present, the checker's exit code decides and overrides the
  // registry either way. If either resource is missing, the checker never runs and the registry
  // decides.
  const struct Case {
    const char* name;
    bool registry;        // framework 2.0 in the registry
    const char* exit;     // the checker's exit code
    const char* missing;  // a resource that is not there
    bool ready;
    bool ran;
  } cases[] = {
      {"checker passes, registry empty", false, "0", nullptr, true, true},
      {"checker fails, registry says installed", true, "-1", nullptr, false, true},
      {"no checker: the registry stands", true, "0", kCheckerResource, true, false},
      {"no checker, registry empty", false, "0", kCheckerResource, false, false},
      {"no configuration: the registry stands", true, "1", kCheckerConfigResource, true, false},
  };
  for (const Case& c : cases) {
    // The per-case sandbox holds that case's registry keys. The folder and the old report are
    // reset so that Seen shows only this case's run.
    SysrootSandbox box;
    std::filesystem::create_directories(folder_);
    std::filesystem::remove(out_);
    if (c.registry)
      WriteSetupKey({"v2.0.50727", 1, "2.0.50727.4927"});
    // resources_ is saved here and restored at the end, so an erased resource does not carry into
    // the next case.
    std::map<std::string, std::string> saved = resources_;
    if (c.missing)
      resources_.erase(c.missing);
    ScopedEnv exit("QEL_FAKE_CHECKER_EXIT", c.exit);
    EXPECT_EQ(IsDotNetReady("2.0", options_), c.ready) << c.name;
    // "config=" followed by the configuration text appears in the report only when the checker
    // actually ran.
    EXPECT_EQ(Seen().find("config=" + std::string(kConfig)) != std::string::npos, c.ran)
        << c.name << ": " << Seen();
    // The files are removed in every case: passed, failed, or never run.
    EXPECT_TRUE(CheckerFilesGone()) << c.name;
    resources_ = saved;
  }
  // Another minimum never runs the checker.
  std::filesystem::remove(out_);
  // Only minimum "2.0" runs the checker. "2.5" is judged by the empty registry and fails, and an
  // empty minimum counts as ready without any check.
  EXPECT_FALSE(IsDotNetReady("2.5", options_));
  EXPECT_TRUE(IsDotNetReady("", options_));
  EXPECT_EQ(Seen(), "");
}

TEST_F(RuntimeChecker, StaleFilesAreReplacedAndLinksNeverFollowed) {
  // A longer file of an earlier run is replaced whole.
  WriteFile(folder_ + kCheckerConfigFileName, std::string(4096, 'x'));
  EXPECT_TRUE(IsDotNetReady("2.0", options_));
  EXPECT_NE(Seen().find("config=" + std::string(kConfig) + "\nnogui="), std::string::npos)
      << Seen();
  EXPECT_TRUE(CheckerFilesGone());

  // A link in the place of either file: nothing is written through it, the
  // check fails (the runtime counts as missing) and the link goes.
  for (const char* name : {kCheckerFileName, kCheckerConfigFileName}) {
    // The link target sits outside the check folder, so any write through the link would land in
    // it.
    std::string victim = box_.Path(std::string("/victim-") + name);
    WriteFile(victim, "keep");
    std::filesystem::create_symlink(victim, folder_ + name);
    std::filesystem::remove(out_);
    EXPECT_FALSE(IsDotNetReady("2.0", options_)) << name;
    // The target still reads "keep", so nothing was written through the link.
    EXPECT_EQ(ReadFile(victim), "keep") << name;
    EXPECT_TRUE(CheckerFilesGone()) << name;
  }
  // A folder that cannot be written: the runtime counts as missing.
  WriteSetupKey({"v2.0.50727", 1, "2.0.50727.4927"});
  options_.folder = box_.Path("/no/such/folder/");
  EXPECT_FALSE(IsDotNetReady("2.0", options_));
}

// An empty folder option makes IsDotNetReady use the private temporary folder. The checker still
// runs there, and its file is removed afterwards.
TEST_F(RuntimeChecker, TheDefaultFolderIsThePrivateTemporaryOne) {
  options_.folder.clear();
  EXPECT_TRUE(IsDotNetReady("2.0", options_));
  EXPECT_NE(Seen().find("config=" + std::string(kConfig)), std::string::npos) << Seen();
  EXPECT_FALSE(std::filesystem::exists(GetPrivateTempFolder() + kCheckerFileName));
}

// The fake checker would sleep 60000 ms and then pass, so a false result after the 200 limit can
// come only from the kill.
TEST_F(RuntimeChecker, AHangingCheckerIsKilledAtTheLimit) {
  std::string checker = folder_ + "hang";
  WriteFile(checker, resources_[kCheckerResource]);
  // It would pass after a minute: only the kill at the limit fails it.
  ScopedEnv sleep("QEL_FAKE_CHECKER_SLEEP_MS", "60000");
  EXPECT_FALSE(RunChecker({checker}, 200));
  std::string seen = Seen();
  size_t at = seen.find("pid=");
  // The pid appears only if the checker wrote it before being killed. When it is there, the
  // process must no longer exist.
  if (at != std::string::npos) {
    pid_t pid = std::stoi(seen.substr(at + 4));
    EXPECT_FALSE(ProcessExists(pid));  // killed and reaped
  }
  // An empty command line, or a program that does not exist, fails at once.
  EXPECT_FALSE(RunChecker({}, 200));
  EXPECT_FALSE(RunChecker({folder_ + "missing"}, 200));
}

// RunCheckerQuietly runs only when the 2.0 runtime is registered. It sets NoGuiFromShim for the
// run and puts the earlier value back afterwards.
TEST_F(RuntimeChecker, QuietlyOnlyWithTheTwoPointZeroRuntimeAndPutsTheSwitchBack) {
  std::string checker = folder_ + "quiet";
  WriteFile(checker, resources_[kCheckerResource]);
  EXPECT_FALSE(RunCheckerQuietly({checker}));
  EXPECT_EQ(Seen(), "");  // not registered: not run

  Register2("v2.0", "/opt/rt/");
  const struct Case {
    const char* before;  // nullptr: missing
    const char* during;
  } cases[] = {{nullptr, "1"}, {"0", "1"}, {"1", "1"}, {"7", "7"}};
  for (const Case& c : cases) {
    RegKey key;
    ASSERT_TRUE(key.Open(RegRoot::kLocalMachine, kFramework));
    if (c.before)
      key.WriteDword("NoGuiFromShim", static_cast<uint32_t>(std::stoi(c.before)));
    else
      key.DeleteValue("NoGuiFromShim");
    std::filesystem::remove(out_);
    EXPECT_TRUE(RunCheckerQuietly({checker}));
    EXPECT_NE(Seen().find(std::string("nogui=") + c.during), std::string::npos) << Seen();
    uint32_t after = 0;
    if (c.before) {
      ASSERT_TRUE(key.ReadDword("NoGuiFromShim", &after));
      EXPECT_EQ(after, static_cast<uint32_t>(std::stoi(c.before)));
    } else {
      EXPECT_FALSE(key.ReadDword("NoGuiFromShim", &after));
    }
  }
  // A non-zero exit code fails the quiet run, and so does an empty command line.
  ScopedEnv fail("QEL_FAKE_CHECKER_EXIT", "3");
  EXPECT_FALSE(RunCheckerQuietly({checker}));
  EXPECT_FALSE(RunCheckerQuietly({}));
}

TEST_F(RuntimeChecker, AnOlderSystemRunsTheCheckerQuietly) {
  // With system major version 5, the check goes through the quiet run, so it depends on the 2.0
  // registration. Without the registration it fails and nothing runs; with it, the checker runs
  // with nogui=1.
  options_.system_major_version = 5;
  // Without the 2.0 registration the quiet run does not happen.
  EXPECT_FALSE(IsDotNetReady("2.0", options_));
  EXPECT_EQ(Seen(), "");
  Register2("v2.0.50727", "/opt/rt/");
  EXPECT_TRUE(IsDotNetReady("2.0", options_));
  EXPECT_NE(Seen().find("nogui=1"), std::string::npos) << Seen();
}

}  // namespace
