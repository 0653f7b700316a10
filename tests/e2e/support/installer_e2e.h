// A scenario of the installer as a person meets it, under a display and
// against the test world: a fresh machine sandbox with a browser that only
// records what it was asked to open, the installer configured for the
// sandbox and started, its windows and dialogs found and clicked, and the
// screenshots kept in build/e2e/<scenario>/.
#ifndef QEL_TESTS_E2E_SUPPORT_INSTALLER_E2E_H_
#define QEL_TESTS_E2E_SUPPORT_INSTALLER_E2E_H_

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "e2e/support/x_screen.h"
#include "support/service_world.h"
#include "support/sysroot.h"
#include "support/temp_dir.h"
#include "support/world.h"

namespace e2e {

constexpr const char* kPackage = "vantorix-setup";
// The product's window title: its name and version.
constexpr const char* kProductTitle = "^Vantorix [0-9.]+$";
constexpr const char* kInstallerTitle = "^Vantorix$";

// The world's fault rule that holds every answer for `file` after its
// first `after` bytes until released.
std::string HoldFault(const std::string& file, int64_t after);

// What the world's pages reported to `service` of kind `kind` (the
// banner's "invoke", the bridge's replies, the licence page's section), in
// order.
std::vector<std::string> PageReports(const ServiceWorld& service, const std::string& kind);

// How the window opens: on the start page (the user agrees and clicks
// Install), or on the progress page, downloading at once.
enum class Mode { kNormal, kDownloadFirst };

class InstallerE2e : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The configured installer of this sandbox (made on the first call):
  // fast engine waits, the mode, and `configure_`.
  std::string Installer();
  // Starts a program; its standard error goes to <sandbox>/stderr-N.
  pid_t Spawn(const std::vector<std::string>& argv);
  // Starts the installer with `args`.
  pid_t Launch(const std::vector<std::string>& args = {});
  // The installer started last.
  pid_t installer() const { return installer_; }
  // Launch, then its main window once it shows, raised above what earlier
  // scenarios left; "" (and a failure) when none shows.
  std::string StartInstaller(const std::vector<std::string>& args = {});
  // What a person does to begin: on the start page, ticks the agreement and
  // clicks Install; in download-first mode nothing (it began by itself).
  void BeginInstall(const std::string& window);
  // A shown window of `pid` that is none of `known` (a new dialog), or "";
  // with a `shot` name, in a screenshot once its blue button shows.
  std::string WaitForDialog(pid_t pid,
                            const std::vector<std::string>& known,
                            const std::string& shot = "");
  // The package cannot be had (the world answers 404): after the download's
  // attempts, the error page; returns the window, "" when it never shows.
  std::string ReachTheErrorPage();
  // Clicks a dialog's blue button, or the one beside it (left of it, or
  // below it in a narrow box).
  void ClickPrimary(const std::string& dialog);
  void ClickSecond(const std::string& dialog);
  // The exit code of `pid` (-1 when it did not end within the limit).
  int WaitForExit(pid_t pid, std::chrono::seconds limit = std::chrono::seconds(60));

  // build/e2e/<scenario>/NN_<name>.png of the window as it is now, or of
  // the whole screen when `window` is empty.
  void Shot(const std::string& window, const std::string& name);

  // The log named `name` in the sandbox's temporary folder.
  std::string Log(const std::string& name = "hvQEL.log") const;
  // The pid the product recorded in the `nth` line of `starts_log` when it
  // started (its window follows), or 0 when it never started that often.
  pid_t WaitForProductStart(size_t nth = 1,
                            const std::string& starts_log = "/var/lib/vantorix/starts.log");
  // The product's window of process `product` once it shows, in a
  // screenshot named `name`; false when it never shows.
  bool ShotProduct(pid_t product, const std::string& name = "product");
  // What the world's pages reported to the products tenant.
  std::vector<std::string> PageReports(const std::string& kind) const {
    return e2e::PageReports(service_, kind);
  }
  // The addresses the recording browser was asked to open, in order.
  std::vector<std::string> BrowserVisits() const;
  // The processes whose programs live in the sandbox (the installer, its
  // fork copy, the products it started), those with `argument` on their
  // command line when it is given.
  std::vector<pid_t> SandboxProcesses(const std::string& argument = "") const;

  Mode mode_ = Mode::kNormal;
  std::vector<std::string> configure_;  // more options of configure-installer
  std::string scenario_;                // build/e2e/<scenario_>/; the test's name
  SysrootSandbox box_;
  TestWorld world_;
  ServiceWorld service_;
  Screen screen_;

 private:
  void PrintWhatWentWrong(const std::string& folder) const;

  ScopedEnv no_bridge_{"NO_AT_BRIDGE", "1"};
  ScopedEnv settings_{"GSETTINGS_BACKEND", "memory"};
  pid_t installer_ = 0;
  std::vector<pid_t> launched_;
  std::vector<pid_t> reaped_;
  int shots_ = 0;
};

}  // namespace e2e

#endif  // QEL_TESTS_E2E_SUPPORT_INSTALLER_E2E_H_
