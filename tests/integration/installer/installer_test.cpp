// The installer executable in a machine sandbox: start-up lines, the
// single-instance lock, shutdown on SIGTERM and the fatal start-up errors.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "run_tool.h"
#include "support/sysroot.h"

namespace {

class InstallerTest : public ::testing::Test {
 protected:
  InstallerTest() {
    // Open to an unprivileged user too.
    chmod(box_.root().c_str(), 0777);
    chmod(box_.Path("/tmp").c_str(), 01777);
  }
  std::string LogPath(bool fork = false) {
    return box_.Path(fork ? "/tmp/Halvern/QEL/hvForkQEL.log" : "/tmp/Halvern/QEL/hvQEL.log");
  }
  // The log's messages without time stamps.
  std::vector<std::string> Messages(bool fork = false) {
    std::vector<std::string> lines;
    std::string text = ReadFile(LogPath(fork));
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find('\n', at);
      std::string line = text.substr(at, end - at);
      lines.push_back(line.substr(line.find(" - ") + 3));
      at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
  }
  bool Logged(const std::string& message, bool fork = false) {
    std::vector<std::string> lines = Messages(fork);
    return std::find(lines.begin(), lines.end(), message) != lines.end();
  }
  // Start-up under the sanitizers on a busy machine may take its time; the
  // guard only ends a hang.
  bool WaitForLine(const std::string& message, bool fork = false) {
    auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!Logged(message, fork)) {
      if (std::chrono::steady_clock::now() > give_up)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return true;
  }
  pid_t Start(const std::vector<std::string>& args) {
    std::vector<std::string> argv{BinPath("qel-installer")};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_t pid = 0;
    int error = 0;
    EXPECT_TRUE(SpawnProcess(argv, {}, &pid, &error));
    return pid;
  }
  int Stop(pid_t pid) {
    kill(pid, SIGTERM);
    int code = -1;
    EXPECT_EQ(WaitProcess(pid, 120000, &code), WaitResult::kExited);
    return code;
  }
  // A copy of the installer with one resource changed (empty text: removed).
  std::string Spoiled(const std::string& entry, const std::string* content) {
    std::string exe = box_.Path("/spoiled-installer");
    std::filesystem::copy_file(BinPath("qel-installer"), exe,
                               std::filesystem::copy_options::overwrite_existing);
    if (content) {
      WriteFile(box_.Path("/entry"), *content);
      EXPECT_EQ(RunTool({"qel-res", "set", exe, entry, box_.Path("/entry")}).code, 0);
    } else {
      EXPECT_EQ(RunTool({"qel-res", "remove", exe, entry}).code, 0);
    }
    return exe;
  }

  SysrootSandbox box_;
};

TEST_F(InstallerTest, StartsHoldsItsLockAndStopsInOrder) {
  // The window needs a display; the test suite's last run has one.
  const char* display = getenv("DISPLAY");
  if (!display || !*display)
    GTEST_SKIP() << "no display for the window";
  pid_t first = Start({});
  ASSERT_TRUE(WaitForLine("[INFO] MessageLoop"));
  std::vector<std::string> lines = Messages();
  std::vector<std::string> expected_order = {"[INFO] start, fork=[0].", "[INFO] LoadLocalXml",
                                             "[INFO] ReadRunConfig",    "[INFO] loadLangXML",
                                             "[INFO] QelWnd handle=[",  "[INFO] MessageLoop"};
  auto at = lines.begin();
  for (const std::string& line : expected_order) {
    at = std::find_if(at, lines.end(),
                      [&](const std::string& logged) { return logged.rfind(line, 0) == 0; });
    EXPECT_NE(at, lines.end()) << line;
  }
  EXPECT_EQ(lines.front(), "[INFO] start, fork=[0].");
  EXPECT_TRUE(std::filesystem::exists(box_.Path("/run/qel/Vantorix_qel.lock")));
  EXPECT_TRUE(std::filesystem::exists(box_.Path("/var/lib/qel/registry/machine.db")));

  // A second copy leaves at once; the first one keeps running.
  ToolResult second = RunTool({BinPath("qel-installer")});
  EXPECT_EQ(second.code, 255);
  EXPECT_TRUE(Logged("[WARN] Already exist PreInstance."));
  EXPECT_EQ(second.err, "");
  EXPECT_EQ(kill(first, 0), 0);

  // A fork-mode child beside its parent: in a window that stays hidden it
  // installs its dependents (none here) and ends on its own.
  pid_t child = Start({"OnlyForkInstallDependent=1", "HostLang=Deutsch", "HostHwnd=26"});
  int code = -1;
  ASSERT_EQ(WaitProcess(child, 600000, &code), WaitResult::kExited);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(Logged("[INFO] start, fork=[1].", true));
  EXPECT_TRUE(Logged("[INFO] set host hwnd=[1a].", true));
  EXPECT_FALSE(Logged("[INFO] silent mode", true));
  EXPECT_TRUE(Logged("[INFO] MessageLoop", true));
  EXPECT_TRUE(Logged("[INFO] exit!", true));
  // The child of a silent run (no host window) has no window.
  child = Start({"OnlyForkInstallDependent=1", "HostLang=Deutsch", "HostHwnd=0"});
  ASSERT_EQ(WaitProcess(child, 600000, &code), WaitResult::kExited);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(Logged("[INFO] silent mode", true));
  EXPECT_FALSE(Logged("[INFO] MessageLoop", true));
  EXPECT_TRUE(Logged("[INFO] exit! code=[0]", true));

  EXPECT_EQ(Stop(first), 0);
  EXPECT_TRUE(Logged("[INFO] MessageLoop end"));
  EXPECT_EQ(Messages().back(), "[INFO] exit!");
  // The lock went with it.
  pid_t third = Start({});
  ASSERT_TRUE(WaitForLine("[INFO] MessageLoop"));
  EXPECT_EQ(Stop(third), 0);
}

TEST_F(InstallerTest, NotAdministrator) {
  ScopedEnv no_wayland("WAYLAND_DISPLAY", nullptr);
  std::vector<std::string> argv{BinPath("qel-installer")};
  if (geteuid() == 0)
    argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  // Nothing asks for the rights outside a desktop session, nor in a copy
  // that was started elevated already. Where a pkexec is installed a fault
  // in that guard would run it, so that case runs only without one.
  struct Session {
    const char* display;
    const char* marker;
  };
  std::vector<Session> sessions = {{nullptr, nullptr}};
  if (access("/usr/bin/pkexec", F_OK) != 0)
    sessions.push_back({":0", "1"});
  for (const Session& session : sessions) {
    ScopedEnv display("DISPLAY", session.display);
    ScopedEnv marker("QEL_ELEVATED", session.marker);
    ToolResult normal = RunTool(argv);
    EXPECT_EQ(normal.code, 255);
    EXPECT_EQ(normal.err,
              "Error: You must be logged in as administrator when installing this program.\n");
    // With a display that cannot be opened the box falls back to standard
    // error, and says so in the log.
    std::vector<std::string> lines = Messages();
    std::erase_if(
        lines, [](const std::string& line) { return line == "[ERROR] UseGtkBackend, no display"; });
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "[INFO] start, fork=[0].",
                         "[ERROR] You must be logged in as administrator when installing "
                         "this program."}))
        << (session.display ? "elevated copy" : "no session");
  }
  argv.push_back("OnlyForkInstallDependent=1");
  ToolResult fork = RunTool(argv);
  EXPECT_EQ(fork.code, 255);
  EXPECT_EQ(fork.err, "");
  EXPECT_TRUE(
      Logged("[ERROR] You must be logged in as administrator when installing this program.", true));
}

TEST_F(InstallerTest, BrokenEmbeddedDocuments) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs administrator rights";
  // Without a display the error box is a line on standard error.
  ScopedEnv no_display("DISPLAY", nullptr);
  ScopedEnv no_wayland("WAYLAND_DISPLAY", nullptr);
  const std::string broken = "<Product><ProductName>x</Product>";
  const std::string empty;
  const std::string lang_broken = "<Lang><item name=\"ok\">OK</Lang>";
  struct Case {
    const char* entry;
    const std::string* content;
    const char* detail;
    const char* line;
    const char* box;
  } cases[] = {
      {"XML/106", nullptr, "[ERROR] LoadLocalXml, find failed!", "[ERROR] LoadLocalXml failed!",
       "Error: Load product xml error.\n"},
      {"XML/106", &empty, "[ERROR] LoadLocalXml, size error!", "[ERROR] LoadLocalXml failed!",
       "Error: Load product xml error.\n"},
      {"XML/106", &broken, "[ERROR] LoadLocalXml err 3", "[ERROR] LoadLocalXml failed!",
       "Error: Load product xml error.\n"},
      {"XML/131", &lang_broken, "[INFO] loadLangXML", "[ERROR] loadLangXML failed!",
       "Error: Load lang xml error.\n"},
      {"XML/131", nullptr, "[INFO] loadLangXML", "[ERROR] loadLangXML failed!",
       "Error: Load lang xml error.\n"},
  };
  for (const Case& c : cases) {
    std::string exe = Spoiled(c.entry, c.content);
    for (bool fork : {false, true}) {
      std::vector<std::string> argv{exe};
      if (fork)
        argv.push_back("OnlyForkInstallDependent=1");
      ToolResult result = RunTool(argv);
      EXPECT_EQ(result.code, 255) << c.line;
      EXPECT_EQ(result.err, fork ? "" : c.box) << c.line;
      EXPECT_TRUE(Logged(c.detail, fork)) << c.detail;
      EXPECT_TRUE(Logged(c.line, fork)) << c.line;
      EXPECT_FALSE(Logged("[INFO] MessageLoop", fork)) << c.line;
    }
  }
}

}  // namespace
