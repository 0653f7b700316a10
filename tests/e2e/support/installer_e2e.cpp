/*
 * Sets up and drives end-to-end installer scenarios for the fixture. SetUp needs a display, loads
 * the test world and the products service, and installs a recording browser in the sandbox. Every
 * program goes through Spawn, which numbers its standard-error file by launch order; WaitForExit
 * records the pids it reaps. TearDown runs only once SetUp has set scenario_. It kills every
 * process running from the sandbox, copies the logs beside the screenshots, prints diagnostics on
 * failure, waits for unreaped children and resets the world.
 */
#include "e2e/support/installer_e2e.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "integration/installer/run_tool.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "support/wait_for.h"

namespace e2e {

namespace {

// SetUp appends "chrome.exe" to this path and stores the recording script's path as that key's
// default value.
constexpr const char* kBrowserKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

// A browser that opens nothing and writes each address it was given on a
// line of `record`.
void MakeRecordingBrowser(const std::string& program, const std::string& record) {
  // The script appends, so visits from several launches all stay; "$*" joins a visit's arguments
  // with spaces onto one line.
  WriteFile(program, "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + record + "'\n");
  // Without the execute bit the script could not be started as a program.
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
}

// The current test's name names the scenario's folder under build/e2e.
std::string TestName() {
  return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

}  // namespace

// For example, ("a.bin", 1024) gives {"file": "a.bin", "fault": "hold", "after": 1024}.
std::string HoldFault(const std::string& file, int64_t after) {
  return "{\"file\": \"" + file + "\", \"fault\": \"hold\", \"after\": " + std::to_string(after) +
         "}";
}

std::vector<std::string> PageReports(const ServiceWorld& service, const std::string& kind) {
  std::vector<std::string> texts;
  // The journal's order is kept, so reports come out in the order they arrived.
  for (const ServiceRequest& request : service.Journal()) {
    if (request.path == "/pages/event" && ServiceWorld::QueryValue(request.query, "kind") == kind)
      texts.push_back(ServiceWorld::QueryValue(request.query, "text"));
  }
  return texts;
}

void InstallerE2e::SetUp() {
  // Both an unset and an empty DISPLAY count as no display.
  if (!getenv("DISPLAY") || !*getenv("DISPLAY"))
    GTEST_SKIP() << "no display (scripts/test runs this under xvfb-run)";
  ASSERT_TRUE(screen_.Open()) << "cannot open the display " << getenv("DISPLAY");
  std::string error;
  ASSERT_TRUE(world_.Load(&error)) << error;
  ASSERT_TRUE(service_.Load("products", &error)) << error;
  // Rules and requests left by an earlier scenario must not reach this one.
  world_.Clear(kPackage);
  service_.Clear();
  // scenario_ stays empty when an earlier ASSERT returns, and TearDown then does nothing.
  scenario_ = TestName();
  // The folder is emptied so it holds only this run's screenshots, numbered from 01.
  std::filesystem::remove_all(std::string(QEL_BUILD_DIR) + "/e2e/" + scenario_);

  // Pages go to the recording browser, never to a real one.
  std::string browsers = box_.Path("/usr/local/bin/");
  std::filesystem::create_directories(browsers);
  MakeRecordingBrowser(browsers + "chrome", box_.Path("/browser-visits"));
  RegKey key;
  ASSERT_TRUE(
      key.Create(RegRoot::kLocalMachine, std::string(kBrowserKey) + "chrome.exe", RegView::k64));
  ASSERT_TRUE(key.WriteString("", browsers + "chrome"));
}

// A failed scenario's build folder is gone once CI ends: what the
// installer warned of, what its web panels loaded, and what its processes
// said on standard error go to the test's output.
void InstallerE2e::PrintWhatWentWrong(const std::string& folder) const {
  std::istringstream log(ReadFile(folder + "hvQEL.log"));
  std::string warnings;
  for (std::string line; std::getline(log, line);) {
    if (line.find("[WARN]") != std::string::npos || line.find("[ERROR]") != std::string::npos ||
        line.find("WebBrowserEx") != std::string::npos)
      warnings += "  " + line + "\n";
  }
  std::cout << "the installer's warnings, errors and web pages:\n" << warnings;
  // Spawn names these files stderr-1 up to stderr-N in launch order, so the same numbers find them
  // again.
  for (size_t n = 1; n <= launched_.size(); ++n) {
    std::string err = ReadFile(box_.Path("/stderr-" + std::to_string(n)));
    // At most the first 4000 characters of each process's standard error are printed.
    if (!err.empty())
      std::cout << "standard error of process " << n << ":\n" << err.substr(0, 4000) << "\n";
  }
}

void InstallerE2e::TearDown() {
  if (scenario_.empty())  // skipped, or no world
    return;
  // This also kills sandbox processes the fixture did not spawn itself, such as the fork copy and
  // the products, before their logs are copied.
  for (pid_t pid : SandboxProcesses())
    kill(pid, SIGKILL);
  // The logs stay beside the screenshots, for whoever looks at them.
  std::string folder = std::string(QEL_BUILD_DIR) + "/e2e/" + scenario_ + "/";
  std::filesystem::create_directories(folder);
  std::error_code error;
  // A missing log only sets `error`, so the copy fails quietly and TearDown carries on.
  for (const char* log : {"hvQEL.log", "hvForkQEL.log"})
    std::filesystem::copy_file(box_.Path("/tmp/Halvern/QEL/") + log, folder + log,
                               std::filesystem::copy_options::overwrite_existing, error);
  if (HasFailure())
    PrintWhatWentWrong(folder);
  for (pid_t pid : launched_) {
    int code = 0;
    // Pids that WaitForExit already reaped are skipped; the rest get up to 10 seconds each.
    if (std::find(reaped_.begin(), reaped_.end(), pid) == reaped_.end())
      WaitProcess(pid, 10000, &code);
  }
  world_.Resume(kPackage);
  world_.Release(kPackage);
  world_.Clear(kPackage);
  service_.Clear();
}

// Checking for an existing file builds the installer once per sandbox, so the mode_ and configure_
// in force at the first call decide it.
std::string InstallerE2e::Installer() {
  std::string out = box_.Path("/qel-installer");
  if (std::filesystem::exists(out))
    return out;
  std::vector<std::string> argv{"python3", QEL_CONFIGURE_INSTALLER, "--fast-waits", "--product",
                                mode_ == Mode::kNormal ? "PrivacyPost=0" : "PrivacyPost=1"};
  argv.insert(argv.end(), configure_.begin(), configure_.end());
  // The extra options come before the three positional arguments: the world state, the source
  // binary and the output path.
  argv.insert(argv.end(), {getenv("QEL_WORLD_STATE"), BinPath("qel-installer"), out});
  ToolResult made = RunTool(argv);
  // On failure the path is still returned and the test goes on, so the following launch fails too.
  EXPECT_EQ(made.code, 0) << made.err;
  return out;
}

pid_t InstallerE2e::Launch(const std::vector<std::string>& args) {
  std::vector<std::string> argv{Installer()};
  argv.insert(argv.end(), args.begin(), args.end());
  return installer_ = Spawn(argv);
}

pid_t InstallerE2e::Spawn(const std::vector<std::string>& argv) {
  SpawnOptions options;
  // The number is computed before the pid is recorded, so the first process writes stderr-1.
  options.stderr_path = box_.Path("/stderr-" + std::to_string(launched_.size() + 1));
  pid_t pid = 0;
  int error = 0;
  EXPECT_TRUE(SpawnProcess(argv, options, &pid, &error)) << error;
  if (pid > 0)
    launched_.push_back(pid);
  return pid;
}

std::string InstallerE2e::StartInstaller(const std::vector<std::string>& args) {
  pid_t pid = Launch(args);
  std::string window;
  // The lambda stores each lookup in `window`, so the first match found is the one kept.
  EXPECT_TRUE(WaitFor([&] { return !(window = FindVisible(kInstallerTitle, pid)).empty(); }))
      << "no installer window; its standard error: "
      << ReadFile(box_.Path("/stderr-" + std::to_string(launched_.size())));
  // Above whatever an earlier scenario left on the display: the pixels
  // read must be its own.
  if (!window.empty()) {
    EXPECT_TRUE(Screen::Raise(window));
  }
  return window;
}

// In download-first mode the window opens on the progress page, so there is nothing to click.
void InstallerE2e::BeginInstall(const std::string& window) {
  if (mode_ == Mode::kDownloadFirst)
    return;
  // Install: 192 x 40 at 204,265; the agreement box on the row below.
  ASSERT_TRUE(screen_.WaitForPixel(window, 300, 285, Blue)) << "no Install button";
  Shot(window, "start");
  // The click at 68,339 ticks the agreement box; a blue pixel at 66,337 shows the tick, and only
  // then is Install clicked at its centre 300,285 (204 + 96, 265 + 20).
  ASSERT_TRUE(Screen::Click(window, 68, 339));
  ASSERT_TRUE(screen_.WaitForPixel(window, 66, 337, Blue)) << "the agreement box stays empty";
  ASSERT_TRUE(Screen::Click(window, 300, 285));
}

std::string InstallerE2e::WaitForDialog(pid_t pid,
                                        const std::vector<std::string>& known,
                                        const std::string& shot) {
  std::string dialog;
  WaitFor([&] {
    // With an empty pattern only top-level windows come; the last one not in `known` wins.
    for (const std::string& window : FindWindows("", pid)) {
      if (std::find(known.begin(), known.end(), window) == known.end())
        dialog = window;
    }
    return !dialog.empty();
  });
  EXPECT_NE(dialog, "") << "no dialog shows";
  if (dialog.empty())
    return dialog;
  Screen::Raise(dialog);
  Button painted;
  // The screenshot waits until the blue button is painted; if it never appears, no shot is taken
  // and no failure is reported.
  if (!shot.empty() && screen_.WaitForPrimaryButton(dialog, &painted))
    Shot(dialog, shot);
  return dialog;
}

std::string InstallerE2e::ReachTheErrorPage() {
  EXPECT_TRUE(world_.AddFault(std::string("{\"file\": \"") + kPackage +
                              "\", \"fault\": \"status\", \"code\": 404}"));
  std::string window = StartInstaller();
  if (window.empty())
    return window;
  BeginInstall(window);
  // The warning sign at the page's top left (left of its "!").
  if (!screen_.WaitForPixel(window, 45, 58, Orange, std::chrono::minutes(3))) {
    ADD_FAILURE() << "no error page";
    return "";
  }
  Shot(window, "error_page");
  return window;
}

void InstallerE2e::ClickPrimary(const std::string& dialog) {
  Button button;
  ASSERT_TRUE(screen_.WaitForPrimaryButton(dialog, &button)) << "the dialog has no blue button";
  ASSERT_TRUE(Screen::Click(dialog, button));
}

// For a row, the neighbour's centre is 12 + 40 pixels left of the primary's left edge: with left
// 300 the click lands at x 248. For a column, it lands at bottom + 8 + 16, half a 32-high button
// below.
void InstallerE2e::ClickSecond(const std::string& dialog) {
  Button primary;
  ASSERT_TRUE(screen_.WaitForPrimaryButton(dialog, &primary)) << "the dialog has no blue button";
  // Buttons are at least 80 wide and 32 high, 12 apart in a row or 8 in a
  // column; a primary button near the left edge heads a column.
  if (primary.left > 40)
    ASSERT_TRUE(Screen::Click(dialog, primary.left - 12 - 40, primary.center_y()));
  else
    ASSERT_TRUE(Screen::Click(dialog, primary.center_x(), primary.bottom + 8 + 16));
}

int InstallerE2e::WaitForExit(pid_t pid, std::chrono::seconds limit) {
  int code = -1;
  // A process that has not exited within the limit is not recorded, so TearDown waits for it
  // again.
  if (WaitProcess(pid, static_cast<int>(limit.count() * 1000), &code) != WaitResult::kExited)
    return -1;
  reaped_.push_back(pid);
  return code;
}

void InstallerE2e::Shot(const std::string& window, const std::string& name) {
  std::string folder = std::string(QEL_BUILD_DIR) + "/e2e/" + scenario_;
  std::filesystem::create_directories(folder);
  std::string number = std::to_string(++shots_);
  // Numbers are zero-padded to two digits: shot 7 gives "07_start.png", and shot 100 gets no
  // padding.
  std::string path = folder + "/" + std::string(2 - std::min<size_t>(2, number.size()), '0') +
                     number + "_" + name + ".png";
  bool made = window.empty() ? screen_.ShotScreen(path) : Screen::Shot(window, path);
  EXPECT_TRUE(made) << "no screenshot " << path;
}

std::string InstallerE2e::Log(const std::string& name) const {
  return ReadFile(box_.Path("/tmp/Halvern/QEL/" + name));
}

pid_t InstallerE2e::WaitForProductStart(size_t nth, const std::string& starts_log) {
  std::string path = box_.Path(starts_log);
  std::string starts;
  auto lines = [&] {
    starts = ReadFile(path);
    return static_cast<size_t>(std::count(starts.begin(), starts.end(), '\n'));
  };
  // The file is read again on each poll until it has at least `nth` newline-ended lines, for up to
  // 120 seconds.
  if (!WaitFor([&] { return lines() >= nth; }, std::chrono::seconds(120)))
    return 0;
  size_t at = 0;
  // Skipping nth - 1 newlines reaches the start of line nth; for nth 2 that is just after the
  // first newline.
  for (size_t line = 1; line < nth; ++line)
    at = starts.find('\n', at) + 1;
  at = starts.find("\"pid\":", at);
  // The number starts 6 characters on, after the quoted `"pid":`.
  return at == std::string::npos ? 0 : atoi(starts.c_str() + at + 6);
}

bool InstallerE2e::ShotProduct(pid_t product, const std::string& name) {
  std::string window;
  // A pid of 0 or less, such as the 0 WaitForProductStart returns, fails at once without waiting.
  if (product <= 0 ||
      !WaitFor([&] { return !(window = FindVisible(kProductTitle, product)).empty(); }))
    return false;
  Screen::Raise(window);
  Shot(window, name);
  return true;
}

std::vector<std::string> InstallerE2e::BrowserVisits() const {
  std::vector<std::string> visits;
  std::istringstream lines(ReadFile(box_.Path("/browser-visits")));
  std::string line;
  while (std::getline(lines, line))
    visits.push_back(line);
  return visits;
}

std::vector<pid_t> InstallerE2e::SandboxProcesses(const std::string& argument) const {
  std::vector<pid_t> found;
  std::error_code error;
  // Only the numeric entries of /proc are processes; the others are skipped.
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    // Processes that are gone or whose exe link cannot be read set `error` and are skipped.
    std::string exe = std::filesystem::read_symlink(entry.path() / "exe", error);
    if (error || exe.rfind(box_.root(), 0) != 0)
      continue;
    // The arguments in cmdline are separated by NUL bytes, so `argument` matches a substring of a
    // single argument.
    if (argument.empty() || ReadFile(entry.path() / "cmdline").find(argument) != std::string::npos)
      found.push_back(std::stoi(name));
  }
  return found;
}

}  // namespace e2e
