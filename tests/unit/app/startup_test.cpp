/*
 * Drives RunInstaller end to end with a fake UI host and in-memory resources, then checks the
 * logged lines, the exit code, the installer state and which UI calls happened. The fixture serves
 * product and language XML from a map, points the config folder into a sysroot sandbox, and counts
 * engine stops and silent jobs. The fake message loop and the fake job both probe the instance
 * lock through a second InstanceLock, showing that the installer holds it while it works. A global
 * environment creates one log for the whole program, and each test reads only what was written
 * after its recorded start offset.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include <map>

#include "app/elevation.h"
#include "config/language_table.h"
#include "foundation/log.h"
#include "platform/instance_lock.h"
#include "platform/known_folders.h"
#include "platform/log_system.h"
#include "support/fake_pkexec.h"
#include "support/sysroot.h"

namespace {

// Records UI calls in public fields the tests read back; display, init_error and construct steer
// the run.
class FakeUi : public IUiHost {
 public:
  bool HasDisplay() override { return display; }
  bool InitThread(int* error) override {
    *error = init_error;
    return init_error == 0;
  }
  void UninitThread() override { ++uninits; }
  void ShowErrorBox(const std::string& text, const std::string& title) override {
    boxes.push_back(title + ": " + text);
  }
  void ActivateRunningInstance(const std::string& product_name) override {
    activated.push_back(product_name);
  }
  void LoadSkin() override {}
  bool ConstructMainWindow(InstallerState&, LanguageTable& texts) override {
    lang_text = texts.GetLangText("ok");
    return construct;
  }
  uint64_t CreateMainWindow(const std::string& title, bool hidden) override {
    window_title = title;
    window_hidden = hidden;
    // The fixed handle 0x1a2b is logged as "1a2b" and stored in state.main_window.
    return 0x1a2b;
  }
  void RunMessageLoop() override {
    // The lock is held while the window runs.
    InstanceLock other;
    int error = 0;
    // A second lock object on the same name gets kHeldElsewhere only while the installer holds its
    // lock; lock_name must match the run's mode, which WindowOrJobByModeAndDisplay sets per case.
    lock_held_in_loop = other.Acquire(lock_name, &error) == InstanceLock::kHeldElsewhere;
  }

  bool display = false;
  int init_error = 0;
  bool construct = true;
  int uninits = 0;
  std::vector<std::string> boxes;
  std::vector<std::string> activated;
  std::string lang_text, window_title, lock_name = "Vantorix_qel";
  bool window_hidden = false;
  bool lock_held_in_loop = false;
};

// One log file for the whole test program; each test reads what it added.
class LogEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Static, so the folder outlives SetUp and lasts for the whole program; TMPDIR points the
    // private temp folder, and with it the log, into this folder.
    static TempDir dir;
    setenv("TMPDIR", dir.path().c_str(), 1);
    simpleLog::Create(GetPrivateTempFolder() + "hvQEL.log", RealLogSystem());
  }
};
// Registered by a namespace-scope initializer, so gtest runs SetUp before any test and
// simpleLog::Instance() exists in every fixture constructor.
const auto* const kLogEnvironment = ::testing::AddGlobalTestEnvironment(new LogEnvironment);

class StartupTest : public ::testing::Test {
 public:
  StartupTest() {
    // XML/106 is read as the product description and XML/131 as the language table, as the failure
    // messages in FatalErrorsShowABoxOnlyInNormalMode show.
    resources_["XML/106"] =
        "<Product><ProductName>Vantorix</ProductName><ProductBrand>Halvern</ProductBrand>"
        "<ProductID>5793</ProductID></Product>";
    resources_["XML/131"] = "<Lang><item name=\"ok\">OK</item></Lang>";
    // A name absent from the map reads as kMissing, which is how a test removes a resource.
    ResourceReader read = [this](std::string_view name, std::string* bytes) {
      auto it = resources_.find(std::string(name));
      if (it == resources_.end())
        return ResourceStatus::kMissing;
      *bytes = it->second;
      return ResourceStatus::kOk;
    };
    options_.read_resource = read;
    // The same reader serves startup and the config services, so one map change affects both.
    options_.config_services.read_resource = read;
    options_.config_services.save_folder = [this](const std::string&) {
      // The config folder lies inside the sandbox; the third logged line must show this path.
      return box_.Path("/var/lib/Halvern/");
    };
    // elevated_ starts true, so most tests pass the administrator check.
    options_.is_elevated = [this] { return elevated_; };
    options_.stop_engine = [this] { ++engine_stops_; };
    // Stands in for the silent job: it counts calls and records whether the lock for the current
    // mode is held meanwhile, then returns 0.
    options_.run_silent = [this](InstallerState& state, LanguageTable&) {
      ++jobs_;
      InstanceLock other;
      int error = 0;
      lock_held_in_job_ = other.Acquire(InstanceLockName("Vantorix", state.fork_mode), &error) ==
                          InstanceLock::kHeldElsewhere;
      return 0;
    };
    // Logged() reads only what follows this offset, so lines from earlier tests are ignored.
    log_start_ = ReadFile(simpleLog::Instance()->path()).size();
  }

  int Run(const std::vector<std::string>& args) {
    return RunInstaller(args, ui_, options_, &state_);
  }
  // Messages logged since the test began, without time stamps.
  std::vector<std::string> Logged() {
    std::string text = ReadFile(simpleLog::Instance()->path()).substr(log_start_);
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      std::string line = text.substr(at, end - at);
      // Keeps the part after the first " - " separator, so "stamp - [INFO] exit!" becomes "[INFO]
      // exit!".
      lines.push_back(line.substr(line.find(" - ") + 3));
      at = end + 1;
    }
    return lines;
  }
  // Not elevated, the installer asks through `pkexec` from a session on
  // display :0.
  void AskThrough(const std::string& pkexec) {
    elevation_.pkexec = pkexec;
    elevation_.executable = "/opt/q/qel-installer";
    elevation_.environment = {"DISPLAY=:0"};
    // Relaunching goes through RelaunchIfWanted with a fixed executable and display, so the pkexec
    // arguments can be compared exactly.
    options_.relaunch_elevated = [this](const std::vector<std::string>& args,
                                        const ArgumentMap& parsed, int* code) {
      return RelaunchIfWanted(elevation_, args, parsed, code);
    };
  }
  bool LoggedLine(const std::string& line) {
    std::vector<std::string> lines = Logged();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  SysrootSandbox box_;
  std::map<std::string, std::string> resources_;
  StartupOptions options_;
  ElevationSetup elevation_;
  InstallerState state_;
  FakeUi ui_;
  bool elevated_ = true;
  int engine_stops_ = 0;
  int jobs_ = 0;
  bool lock_held_in_job_ = false;
  size_t log_start_ = 0;
};

TEST_F(StartupTest, RunsInOrderAndShutsDown) {
  EXPECT_EQ(Run({}), 0);
  std::vector<std::string> expected = {
      "[INFO] start, fork=[0].",
      "[INFO] LoadLocalXml",
      "[INFO] config folder=[" + box_.Path("/var/lib/Halvern/") + "].",
  };
  std::vector<std::string> lines = Logged();
  ASSERT_GE(lines.size(), 10u);
  // The first three and the last five lines are fixed; the lines between them are only searched
  // for ReadRunConfig.
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3), expected);
  std::vector<std::string> tail(lines.end() - 5, lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"[INFO] loadLangXML", "[INFO] QelWnd handle=[1a2b]",
                                            "[INFO] MessageLoop", "[INFO] MessageLoop end",
                                            "[INFO] exit!"}));
  EXPECT_TRUE(LoggedLine("[INFO] ReadRunConfig"));
  EXPECT_TRUE(ui_.lock_held_in_loop);
  EXPECT_EQ(ui_.window_title, "Vantorix");
  EXPECT_FALSE(ui_.window_hidden);
  EXPECT_EQ(ui_.lang_text, "OK");
  EXPECT_EQ(ui_.uninits, 1);
  EXPECT_EQ(engine_stops_, 1);
  EXPECT_TRUE(ui_.boxes.empty());
  EXPECT_EQ(state_.main_window, 0x1a2bu);
  EXPECT_EQ(jobs_, 0);
  // After the run the lock is free again, so a fresh object acquires it.
  InstanceLock after;
  int error = 0;
  EXPECT_EQ(after.Acquire("Vantorix_qel", &error), InstanceLock::kAcquired);
}

TEST_F(StartupTest, FatalErrorsShowABoxOnlyInNormalMode) {
  struct Case {
    const char* name;
    std::function<void(StartupTest*)> spoil;
    std::string log_line;
    std::string box;
  } cases[] = {
      {"not elevated", [](StartupTest* t) { t->elevated_ = false; },
       "[ERROR] You must be logged in as administrator when installing this program.",
       "Error: You must be logged in as administrator when installing this program."},
      {"no product", [](StartupTest* t) { t->resources_.erase("XML/106"); },
       "[ERROR] LoadLocalXml failed!", "Error: Load product xml error."},
      {"broken product", [](StartupTest* t) { t->resources_["XML/106"] = "<Product>"; },
       "[ERROR] LoadLocalXml failed!", "Error: Load product xml error."},
      {"empty lang", [](StartupTest* t) { t->resources_["XML/131"] = ""; },
       "[ERROR] loadLangXML failed!", "Error: Load lang xml error."},
  };
  // Each failure runs in both modes: the log line appears each time, only normal mode shows a box,
  // and no run reaches the message loop.
  for (const Case& c : cases) {
    for (bool fork : {false, true}) {
      ui_.boxes.clear();
      // Reset each round so LoggedLine looks only at this run.
      log_start_ = ReadFile(simpleLog::Instance()->path()).size();
      std::map<std::string, std::string> saved = resources_;
      bool saved_elevated = elevated_;
      // Resources and the elevation flag are saved before spoiling and restored after, so each
      // case starts from the fixture's good setup.
      c.spoil(this);
      EXPECT_EQ(Run(fork ? std::vector<std::string>{"OnlyForkInstallDependent=1"}
                         : std::vector<std::string>{}),
                -1)
          << c.name;
      EXPECT_TRUE(LoggedLine(c.log_line)) << c.name;
      EXPECT_EQ(ui_.boxes, fork ? std::vector<std::string>{} : std::vector<std::string>{c.box})
          << c.name << " fork=" << fork;
      EXPECT_FALSE(LoggedLine("[INFO] MessageLoop")) << c.name;
      resources_ = saved;
      elevated_ = saved_elevated;
    }
  }
}

// Without rights in a session the installer runs again through pkexec and
// ends with that copy's code; when that does not happen, the administrator
// check fails as before.
TEST_F(StartupTest, AsksForRightsThroughPkexec) {
  const std::string not_admin =
      "[ERROR] You must be logged in as administrator when installing this program.";
  const std::string asking = "[INFO] not elevated, start again through pkexec.";
  constexpr int kNoPkexec = -2;
  struct Case {
    int pkexec_code;
    int exit_code;
    std::vector<std::string> lines;  // logged after "start"
  } cases[] = {
      {7, 7, {asking, "[INFO] elevated copy exit code=[7]."}},
      {255, 255, {asking, "[INFO] elevated copy exit code=[255]."}},
      {126, -1, {asking, "[WARN] pkexec refused, code=[126].", not_admin}},
      {127, -1, {asking, "[WARN] pkexec refused, code=[127].", not_admin}},
      {kNoPkexec, -1, {asking, "[ERROR] pkexec failed! err=[2]", not_admin}},
  };
  elevated_ = false;
  for (const Case& c : cases) {
    FakePkexec pkexec(c.pkexec_code == kNoPkexec ? 0 : c.pkexec_code);
    // For kNoPkexec the path names a missing file, so the launch itself fails and the logged error
    // number is 2.
    AskThrough(c.pkexec_code == kNoPkexec ? pkexec.folder() + "missing" : pkexec.path());
    ui_.boxes.clear();
    log_start_ = ReadFile(simpleLog::Instance()->path()).size();
    // The argument with a space must reach the elevated copy as one argument, after env, the
    // QEL_ELEVATED=1 marker and the session's DISPLAY.
    EXPECT_EQ(Run({"Lang=de DE"}), c.exit_code) << c.pkexec_code;
    std::vector<std::string> lines = Logged();
    ASSERT_FALSE(lines.empty());
    // begin() + 1 skips the "start" line, which every case logs first.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), c.lines) << c.pkexec_code;
    // A box appears only when the run falls back to the administrator error.
    EXPECT_EQ(ui_.boxes.size(), c.exit_code == -1 ? 1u : 0u) << c.pkexec_code;
    if (c.pkexec_code != kNoPkexec) {
      EXPECT_EQ(pkexec.args(),
                (std::vector<std::string>{"/usr/bin/env", "QEL_ELEVATED=1", "DISPLAY=:0",
                                          "/opt/q/qel-installer", "Lang=de DE"}));
    }
  }

  // With the rights already there nothing asks.
  FakePkexec pkexec(0);
  AskThrough(pkexec.path());
  elevated_ = true;
  EXPECT_EQ(Run({}), 0);
  EXPECT_TRUE(LoggedLine("[INFO] MessageLoop"));
  // With the rights already there, pkexec never runs and the normal window path follows.
  EXPECT_FALSE(pkexec.ran());
}

TEST_F(StartupTest, SecondInstanceActivatesTheFirstAndLeaves) {
  InstanceLock first;
  int error = 0;
  // A lock the test takes under the normal lock name plays the running instance.
  ASSERT_EQ(first.Acquire("Vantorix_qel", &error), InstanceLock::kAcquired);
  EXPECT_EQ(Run({}), -1);
  EXPECT_TRUE(LoggedLine("[WARN] Already exist PreInstance."));
  EXPECT_EQ(ui_.activated, std::vector<std::string>{"Vantorix"});
  EXPECT_TRUE(ui_.boxes.empty());
  // The second instance activates the first by product name, shows no box, and leaves before the
  // engine is stopped.
  EXPECT_EQ(engine_stops_, 0);

  // A fork-mode child of the running instance has a lock of its own, and
  // runs its job without a window.
  EXPECT_EQ(Run({"OnlyForkInstallDependent=1"}), 0);
  EXPECT_EQ(jobs_, 1);
  EXPECT_TRUE(lock_held_in_job_);
  EXPECT_EQ(ui_.window_title, "");
  EXPECT_FALSE(LoggedLine("[INFO] MessageLoop"));
  EXPECT_EQ(ui_.activated.size(), 1u);
  InstanceLock after;
  // The fork lock is free after the run, while first still holds the normal one.
  EXPECT_EQ(after.Acquire("Vantorix_qel_fork", &error), InstanceLock::kAcquired);
}

TEST_F(StartupTest, WindowFailures) {
  // An init error of 5 is logged as err=[5]; then a failing window construction ends before the
  // message loop, and in both cases the instance lock is released on the way out.
  ui_.init_error = 5;
  EXPECT_EQ(Run({}), -1);
  EXPECT_TRUE(LoggedLine("[ERROR] CoInitialize failed! err=[5]"));
  ui_.init_error = 0;
  ui_.construct = false;
  EXPECT_EQ(Run({}), -1);
  EXPECT_TRUE(LoggedLine("[ERROR] create QelWnd failed!"));
  EXPECT_FALSE(LoggedLine("[INFO] MessageLoop"));
  InstanceLock after;
  int error = 0;
  EXPECT_EQ(after.Acquire("Vantorix_qel", &error), InstanceLock::kAcquired);
}

TEST_F(StartupTest, ForkModeTakesTheHostValues) {
  EXPECT_EQ(Run({"OnlyForkInstallDependent=1", "HostLang=Deutsch", "HostVersion=2.0.1.5",
                 "HostHwnd=4660"}),
            0);
  EXPECT_TRUE(state_.fork_mode);
  EXPECT_EQ(state_.run_state.select_lang, "Deutsch");
  EXPECT_EQ(state_.host_version, "2.0.1.5");
  EXPECT_TRUE(state_.has_host_window);
  EXPECT_EQ(state_.host_window, 4660u);
  EXPECT_TRUE(LoggedLine("[INFO] start, fork=[1]."));
  EXPECT_TRUE(LoggedLine("[INFO] set select lang=[Deutsch]."));
  // HostHwnd 4660 is 0x1234, so the handle is logged in hexadecimal, like "1a2b" for the main
  // window.
  EXPECT_TRUE(LoggedLine("[INFO] set host hwnd=[1234]."));
  EXPECT_EQ(jobs_, 1);
  // ui_.display is false here, so even with a host window the fork copy runs the job, logged as
  // silent mode.
  EXPECT_TRUE(LoggedLine("[INFO] silent mode"));
}

// A window's fork copy runs in a hidden window where there is a display,
// as its own job where there is none; the fork copy of a silent run (no
// host window) and a silent run never open a window.
TEST_F(StartupTest, WindowOrJobByModeAndDisplay) {
  struct Case {
    std::vector<std::string> args;
    bool display;
    bool window;
  } cases[] = {
      {{"OnlyForkInstallDependent=1", "HostLang=en", "HostHwnd=4660"}, true, true},
      {{"OnlyForkInstallDependent=1", "HostLang=en", "HostHwnd=4660"}, false, false},
      {{"OnlyForkInstallDependent=1", "HostLang=en", "HostHwnd=0"}, true, false},
      {{"OnlyForkInstallDependent=1", "HostLang=en"}, true, false},
      {{"Silent=1"}, true, false},
      {{"Silent=1", "OnlyForkInstallDependent=1", "HostHwnd=4660"}, true, true},
      {{}, false, true},
  };
  for (const Case& c : cases) {
    state_ = InstallerState();
    // State, UI fake and job count are reset per case; lock_name follows the mode so the fake loop
    // probes the lock this run takes.
    ui_ = FakeUi();
    ui_.display = c.display;
    ui_.lock_name = InstanceLockName("Vantorix", IsForkMode(ParseCommandLine(c.args)));
    jobs_ = 0;
    EXPECT_EQ(Run(c.args), 0);
    std::string name = ::testing::PrintToString(c.args) + (c.display ? " display" : "");
    EXPECT_EQ(jobs_, c.window ? 0 : 1) << name;
    EXPECT_EQ(ui_.window_title, c.window ? "Vantorix" : "") << name;
    // Only a fork copy's window is hidden.
    EXPECT_EQ(ui_.window_hidden, c.window && state_.fork_mode) << name;
    EXPECT_EQ(ui_.lock_held_in_loop, c.window) << name;
  }
}

TEST_F(StartupTest, HostWindowThatIsNoNumberStaysUnset) {
  for (const char* hwnd : {"HostHwnd=12ab", "HostHwnd=-1", "HostHwnd=99999999999999999999"}) {
    state_ = InstallerState();
    EXPECT_EQ(Run({"OnlyForkInstallDependent=1", hwnd}), 0);
    EXPECT_FALSE(state_.has_host_window) << hwnd;
    // substr(9) drops "HostHwnd=", which is 9 characters, so the logged value is for example
    // "12ab".
    EXPECT_TRUE(
        LoggedLine("[WARN] set host hwnd, invalid value=[" + std::string(hwnd).substr(9) + "]."))
        << hwnd;
  }
  state_ = InstallerState();
  log_start_ = ReadFile(simpleLog::Instance()->path()).size();
  // An empty value counts as no value at all: no line mentions hwnd.
  EXPECT_EQ(Run({"OnlyForkInstallDependent=1", "HostHwnd="}), 0);
  EXPECT_FALSE(state_.has_host_window);
  for (const std::string& line : Logged())
    EXPECT_EQ(line.find("hwnd"), std::string::npos) << line;
  // Outside fork mode the host values are not read.
  state_ = InstallerState();
  EXPECT_EQ(Run({"HostLang=Deutsch", "HostHwnd=5"}), 0);
  // The host window stays unset and the language stays empty despite both arguments.
  EXPECT_FALSE(state_.has_host_window);
  EXPECT_EQ(state_.run_state.select_lang, "");
}

}  // namespace
