/*
 * Tests how QelMgr builds each package's silent install command and then runs it. Each package is
 * a copy of the fake installer, which writes its arguments to argv-<pid>.txt and exits with
 * QEL_FAKE_EXIT_<pid> or QEL_FAKE_EXIT; Ran and ArgvOf read that file. WithPackages replaces the
 * manager's list, builds the commands for language en and main window 0x1A2B, and marks chosen
 * digests as matched. The tests cover the text and argv forms of each command, InstallTask's
 * outcome and telemetry, failure codes judged against installed versions, refusals of unsafe
 * names, and RunExe's check of the file it runs.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "foundation/digest.h"
#include "orchestrator_fixture.h"
#include "platform/known_folders.h"

namespace {

class InstallTaskTest : public OrchestratorTest {
 protected:
  // Sends the fake installer's argument files into the sandbox, installs under /opt and sets
  // PrivacyPost to "0"; tests expecting /POP_PRIVACY set it to "1".
  InstallTaskTest() : argv_dir_("QEL_FAKE_ARGV_DIR", box_.Path("/argv").c_str()) {
    std::filesystem::create_directories(box_.Path("/argv"));
    run_state_.install_path = box_.Path("/opt");
    config_.PrivacyPost = "0";
  }

  // A downloaded package: a copy of the test installer in the save folder.
  PackageTask Downloaded(int id, int type, bool verified = true) {
    // The file's size fills both total and downloaded, and its digest forms a one-entry list
    // ending in a comma.
    PackageTask task = Package(id, type, config_.ConfigFolder);
    task.packagePath = config_.ConfigFolder + std::to_string(id) + ".bin";
    std::filesystem::copy_file(QEL_FAKE_INSTALLER, task.packagePath,
                               std::filesystem::copy_options::overwrite_existing);
    std::string bytes = ReadFile(task.packagePath);
    task.totalSize = static_cast<int64_t>(bytes.size());
    task.downloaded = task.totalSize.load();
    task.md5List = Md5Hex(bytes) + ",";
    task.downStatus = kStateDone;
    (void)verified;
    return task;
  }

  // Adds the packages, builds their commands and marks the verified ones.
  QelMgr& WithPackages(std::vector<PackageTask> tasks, std::vector<int> verified = {}) {
    QelMgr& mgr = Make();
    mgr.SetMainWindow(0x1A2B);
    mgr.packages() = std::move(tasks);
    mgr.BuildInstallPara("en");
    for (int id : verified)
      mgr.OnMd5Match(id);
    return mgr;
  }

  std::string ArgvOf(int id) {
    return ReadFile(box_.Path("/argv/argv-" + std::to_string(id) + ".txt"));
  }
  bool Ran(int id) {
    return std::filesystem::exists(box_.Path("/argv/argv-" + std::to_string(id) + ".txt"));
  }

  // Creates an installed-version record in the 64-bit view, with a key named by pid and version
  // and PID, Version and InstallInfo values.
  void Register(int pid, const char* version) {
    RegKey key;
    ASSERT_TRUE(key.Create(RegRoot::kLocalMachine,
                           "Software\\Acme\\P" + std::to_string(pid) + "_" + version,
                           RegView::k64));
    key.WriteDword("PID", static_cast<uint32_t>(pid));
    key.WriteString("Version", version);
    key.WriteString("InstallInfo", "1");
  }

  ScopedEnv argv_dir_;
};

TEST_F(InstallTaskTest, MainProductCommandIsTheLoggedTextAndItsVector) {
  config_.PrivacyPost = "1";
  PackageTask product = Package(5793, PT_PRODUCT, "/d/");
  product.productName = "Vantorix";
  product.exe = "bin/vantorix";
  product.isStartupProduct = true;
  QelMgr& mgr = WithPackages({product});
  const PackageTask& t = mgr.packages()[0];
  std::string folder = box_.Path("/opt/") + "Acme/Vantorix/";
  std::string log = GetPrivateTempFolder() + "QEL-5793.log";
  EXPECT_EQ(run_state_.install_path, box_.Path("/opt/"));
  // The folder is the install path plus brand plus product name, and exePath appends exe.
  // installParams quotes the log, installpath and DIR values, while installArgv carries them
  // unquoted, one per argument. /QELWIN is the window in hexadecimal: 0x1A2B gives 1A2B.
  EXPECT_EQ(t.installParams, "/VERYSILENT /NOPAGE /SUPPRESSMSGBOXES /LANG=en /LOG=\"" + log +
                                 "\" /installpath:\"" + folder + "\" /DIR=\"" + folder +
                                 "\" /QELWIN=1A2B /PID=5793 /POP_PRIVACY");
  EXPECT_EQ(t.installArgv,
            (std::vector<std::string>{"/VERYSILENT", "/NOPAGE", "/SUPPRESSMSGBOXES", "/LANG=en",
                                      "/LOG=" + log, "/installpath:" + folder, "/DIR=" + folder,
                                      "/QELWIN=1A2B", "/PID=5793", "/POP_PRIVACY"}));
  EXPECT_EQ(t.installFolder, folder);
  EXPECT_EQ(t.exePath, folder + "bin/vantorix");
  EXPECT_EQ(telemetry_.InstallerLogPath(), log);
}

TEST_F(InstallTaskTest, CommandVariants) {
  struct Case {
    const char* name;
    std::function<void(std::vector<PackageTask>*)> setup;
    int id;
    std::string expected_tail;  // the text after "/PID=<id>"
    std::string expected_folder;
  };
  std::string opt = box_.Path("/opt/");
  // Each case checks only the tail after /PID=<id> and the folders. A scene code comes before
  // /POP_PRIVACY. Without a startup product both folders are empty. The companion appends its
  // install arguments after TOKEN_PRODUCTINSTALL_ARG=, then /NOTRUN.
  std::vector<Case> cases = {
      {"scene code before privacy",
       [](std::vector<PackageTask>* p) {
         (*p)[0].sceneCode = "sc1";
         (*p)[0].isStartupProduct = true;
       },
       1, " /SCENE_CODE=sc1 /POP_PRIVACY", opt + "Acme/Vantorix/"},
      {"no startup package: empty folders", [](std::vector<PackageTask>*) {}, 1, " /POP_PRIVACY",
       ""},
      {"install arguments and companion",
       [](std::vector<PackageTask>* p) {
         (*p)[0].productId = kLumoCenterProductId;
         (*p)[0].installArgs = "/A=1 \"/B=x y\"";
       },
       kLumoCenterProductId, " /POP_PRIVACY /TOKEN_PRODUCTINSTALL_ARG=/A=1 \"/B=x y\" /NOTRUN", ""},
  };
  for (const Case& c : cases) {
    config_.PrivacyPost = "1";
    std::vector<PackageTask> packages = {Package(1, PT_PRODUCT, "/d/")};
    c.setup(&packages);
    QelMgr& mgr = WithPackages(packages);
    const PackageTask& t = mgr.packages()[0];
    std::string pid = "/PID=" + std::to_string(c.id);
    size_t at = t.installParams.find(pid);
    ASSERT_NE(at, std::string::npos) << c.name;
    EXPECT_EQ(t.installParams.substr(at + pid.size()), c.expected_tail) << c.name;
    EXPECT_NE(t.installParams.find("/installpath:\"" + c.expected_folder + "\" /DIR=\"" +
                                   c.expected_folder + "\""),
              std::string::npos)
        << c.name;
  }
  // These checks read the last case's manager: the token is reported as given, and the quoted
  // "/B=x y" becomes one argument just before /NOTRUN.
  EXPECT_EQ(telemetry_.Property("token"), "/A=1 \"/B=x y\"");
  EXPECT_EQ(mgr_->packages()[0].installArgv.back(), "/NOTRUN");
  EXPECT_EQ(mgr_->packages()[0].installArgv[mgr_->packages()[0].installArgv.size() - 2], "/B=x y");
}

TEST_F(InstallTaskTest, DependentAndDotNetCommands) {
  config_.ClipboardValue = "clip-value";
  PackageTask dotnet = Package(kDotNetProductId, PT_DOTNET, "/d/");
  PackageTask dep = Package(300, PT_DEPENDENT, "/d/");
  dep.isStartupProduct = true;
  PackageTask product = Package(1, PT_PRODUCT, "/d/");
  QelMgr& mgr = WithPackages({dotnet, dep, product});
  std::string folder = box_.Path("/opt/") + "Acme/P300/";
  std::string log = GetPrivateTempFolder() + "QEL-300.log";
  // The runtime package gets only the two silent switches, and its text form keeps a trailing
  // blank.
  EXPECT_EQ(mgr.packages()[0].installParams, "/VERYSILENT /NOPAGE ");
  EXPECT_EQ(mgr.packages()[0].installArgv, (std::vector<std::string>{"/VERYSILENT", "/NOPAGE"}));
  // A dependent's command puts /QELWIN and /PID before the folders and has a blank after
  // /installpath:, unlike the product's.
  EXPECT_EQ(mgr.packages()[1].installParams, "/VERYSILENT /NOPAGE /LANG=en /LOG=\"" + log +
                                                 "\" /QELWIN=1A2B /PID=300 /installpath: \"" +
                                                 folder + "\" /DIR=\"" + folder + "\"");
  EXPECT_EQ(mgr.packages()[1].exePath, folder + "p.bin");
  // The main product is not the startup one: it goes to the dependent's
  // folder, and the clipboard value ends its command.
  EXPECT_EQ(mgr.packages()[2].installFolder, folder);
  EXPECT_EQ(mgr.packages()[2].installArgv.back(), "clip-value");
  EXPECT_TRUE(mgr.packages()[2].installParams.ends_with("/PID=1 clip-value"));
}

TEST_F(InstallTaskTest, SuccessRunsTheInstallerWithItsVectorAndReports) {
  // The report uses duration = downEnd - downStart = 10 s, speed = totalSize / 10, times =
  // downRetries + 1 = 2, and chunk = totalSize / 4 slices in MiB printed with %f.
  PackageTask product = Downloaded(1, PT_PRODUCT);
  product.downStart = now_ - 10;
  product.downEnd = now_;
  product.downRetries = 1;
  product.sliceCount = 4;
  QelMgr& mgr = WithPackages({product}, {1});
  EXPECT_TRUE(mgr.InstallTask(PT_PRODUCT));
  const PackageTask& t = mgr.packages()[0];
  EXPECT_EQ(t.installStatus, kStateDone);
  EXPECT_EQ(t.installResult, 0);
  std::string lines;
  for (const std::string& arg : t.installArgv)
    lines += arg + "\n";
  EXPECT_EQ(ArgvOf(1), lines);
  EXPECT_EQ(window_.installed, (std::vector<std::pair<int, int>>{{1, 0}}));
  auto downloads = telemetry_.Downloads();
  ASSERT_EQ(downloads.size(), 1u);
  EXPECT_EQ(downloads[0].state, "finish");
  EXPECT_EQ(downloads[0].times, 2);
  EXPECT_EQ(downloads[0].duration, 10);
  EXPECT_EQ(downloads[0].speed, t.totalSize / 10);
  char chunk[64];
  snprintf(chunk, sizeof(chunk), "%f", static_cast<double>(t.totalSize / 4) / 1024 / 1024);
  EXPECT_EQ(downloads[0].chunk_size, chunk);
  auto installs = telemetry_.Installs();
  ASSERT_EQ(installs.size(), 2u);
  EXPECT_EQ(installs[0].state, "begin");
  EXPECT_EQ(installs[1].state, "finish");
  EXPECT_EQ(installs[1].times, 1);
  EXPECT_EQ(telemetry_.Pops(), std::vector<std::string>{"installing"});
  EXPECT_TRUE(log_.Contains("[INFO] RunExe: \n path=[" + t.packagePath + "] \n param=[" +
                            t.installParams + "] \n hide=[0], block=[1]."));
  EXPECT_TRUE(log_.Contains("[INFO] RunExe ret=[0]."));
  EXPECT_TRUE(log_.Contains("[INFO] QelMgr InstallTask: 1, 2, 1, 3, 3"));
  // Installed packages are not run again.
  EXPECT_TRUE(mgr.InstallTask(PT_PRODUCT));
  EXPECT_EQ(window_.installed.size(), 1u);
}

TEST_F(InstallTaskTest, FailedCodeJudgedByTheInstalledVersions) {
  struct Case {
    const char* target;
    const char* package_version;
    const char* installed;  // nullptr: no record
    int passed;
    int status;
  } cases[] = {
      {"2.1.0", "", "2.1.0.15", 0, kStateDone}, {"2.1.1", "", "2.10.0", 8, kStateFailed},
      {"", "2.1.0", "2.1.0.15", 0, kStateDone}, {"", "", "2.1.0.15", 8, kStateFailed},
      {"2.1.0", "", nullptr, 8, kStateFailed},
  };
  ScopedEnv code("QEL_FAKE_EXIT", "8");
  int pid = 100;
  for (const Case& c : cases) {
    ++pid;
    if (c.installed)
      Register(pid, c.installed);
    PackageTask product = Downloaded(pid, PT_PRODUCT);
    product.targetVersion = c.target;
    product.packageVersion = c.package_version;
    QelMgr& mgr = WithPackages({product});
    EXPECT_EQ(mgr.InstallTask(PT_PRODUCT), c.status == kStateDone) << pid;
    // The window gets 0 when a code is judged successful and the real code otherwise, while
    // installResult keeps 8 either way.
    EXPECT_EQ(window_.installed.back(), (std::pair<int, int>{pid, c.passed})) << pid;
    EXPECT_EQ(mgr.packages()[0].installStatus, c.status) << pid;
    EXPECT_EQ(mgr.packages()[0].installResult, 8) << pid;
  }
  EXPECT_TRUE(
      log_.Contains("[WARN] QelMgr InstallTask, product [101] found matching version "
                    "[2.1.0.15] for target [2.1.0] despite error code [8]. Treating as "
                    "success."));
  EXPECT_TRUE(
      log_.Contains("[WARN] QelMgr InstallTask, product [102] has [1] installed "
                    "version(s) but none matches target [2.1.1], error code [8]. "
                    "Treating as failed."));
  EXPECT_EQ(telemetry_.ExtraInfo().front(), "{\"install_err_101\":8}");
}

TEST_F(InstallTaskTest, DotNetOptionalDependentsAndKeptPackages) {
  ScopedEnv code("QEL_FAKE_EXIT", "4");
  // The .NET package on its third attempt counts as installed.
  for (int retries : {1, 2}) {
    // installRetries counts earlier attempts, so with 2 this is the third, and exit code 4 is
    // reported as 0.
    PackageTask dotnet = Downloaded(kDotNetProductId, PT_DOTNET);
    dotnet.installRetries = retries;
    QelMgr& mgr = WithPackages({dotnet});
    EXPECT_EQ(mgr.InstallTask(PT_DOTNET), retries == 2);
    EXPECT_EQ(window_.installed.back().second, retries == 2 ? 0 : 4);
  }
  // An optional dependent's failure does not hold its type back; a forced
  // one's does. Only the verified package is kept for a re-run.
  PackageTask optional = Downloaded(300, PT_DEPENDENT);
  optional.mustInstall = false;
  PackageTask forced = Downloaded(301, PT_DEPENDENT);
  PackageTask forced2 = Downloaded(302, PT_DEPENDENT);
  // Alone and verified, the failing optional dependent leaves InstallTask true, and its package
  // file stays.
  QelMgr& mgr = WithPackages({optional}, {300});
  EXPECT_TRUE(mgr.InstallTask(PT_DEPENDENT));
  EXPECT_TRUE(std::filesystem::exists(optional.packagePath));
  size_t reports_before = telemetry_.ErrorReports().size();
  // Downloaded(300, ...) rewrites the same 300.bin path as optional. None of these three is
  // verified, so the checked files are removed after the failures.
  QelMgr& both = WithPackages({Downloaded(300, PT_DEPENDENT), forced, forced2});
  both.packages()[0].mustInstall = false;
  EXPECT_FALSE(both.InstallTask(PT_DEPENDENT));
  EXPECT_FALSE(std::filesystem::exists(forced.packagePath));
  EXPECT_FALSE(std::filesystem::exists(optional.packagePath));
  EXPECT_EQ(both.packages()[1].installStatus, kStateFailed);
  EXPECT_EQ(both.packages()[2].installStatus, kStateFailed);
  // One automatic report per distinct install result, with the installer's log.
  auto reports = telemetry_.ErrorReports();
  // Three packages fail with the same code 4, yet only one report is added, and it names pid 300.
  ASSERT_EQ(reports.size(), reports_before + 1);
  EXPECT_EQ(reports.back().remark, "pid=300, install err=4");
  EXPECT_TRUE(reports.back().with_installer_log);
}

// Each case must fail before the installer starts. Failing inputs are an exe path that leaves the
// folder or is absolute, a product name or brand that would change the folder path, and a quote or
// control character in the install folder. The window is told -1, and the error log names the pid,
// counted from 401.
TEST_F(InstallTaskTest, UnsafeNamesAndValuesFailWithoutRunning) {
  struct Case {
    const char* name;
    std::function<void(PackageTask*)> setup;
    const char* brand;
    const char* install_path;
  } cases[] = {
      {"exe leaves the folder", [](PackageTask* t) { t->exe = "../../bin/sh"; }, "Acme", nullptr},
      {"absolute exe", [](PackageTask* t) { t->exe = "/bin/sh"; }, "Acme", nullptr},
      {"name with a separator", [](PackageTask* t) { t->productName = "a/b"; }, "Acme", nullptr},
      {"brand is a parent", [](PackageTask*) {}, "..", nullptr},
      {"quote in the install folder", [](PackageTask*) {}, "Acme", "/opt/a\"b/"},
      {"control character in the install folder", [](PackageTask*) {}, "Acme", "/opt/a\nb/"},
  };
  int pid = 400;
  for (const Case& c : cases) {
    ++pid;
    config_.ProductBrand = c.brand;
    if (c.install_path)
      run_state_.install_path = c.install_path;
    PackageTask product = Downloaded(pid, PT_PRODUCT);
    product.isStartupProduct = true;
    c.setup(&product);
    QelMgr& mgr = WithPackages({product});
    EXPECT_FALSE(mgr.InstallTask(PT_PRODUCT)) << c.name;
    EXPECT_FALSE(Ran(pid)) << c.name;
    EXPECT_EQ(mgr.packages()[0].installStatus, kStateFailed) << c.name;
    EXPECT_EQ(window_.installed.back(), (std::pair<int, int>{pid, -1})) << c.name;
    EXPECT_TRUE(
        log_.Contains("[ERROR] QelMgr InstallTask, pid=[" + std::to_string(pid) + "] not run:"))
        << c.name;
    run_state_.install_path = box_.Path("/opt/");
  }
}

// RunExe compares the file with the given size and digest list before starting it. It returns the
// installer's exit code, or -1 when that check or the start fails.
TEST_F(InstallTaskTest, RunExeRunsOnlyTheFileThatWasChecked) {
  QelMgr& mgr = Make();
  PackageTask package = Downloaded(1, PT_PRODUCT);
  std::string path = package.packagePath;
  std::vector<std::string> argv = {"/PID=1"};
  ScopedEnv code("QEL_FAKE_EXIT_1", "3");
  EXPECT_EQ(mgr.RunExe(path, argv, "/PID=1", false, package.totalSize, package.md5List), 3);
  EXPECT_TRUE(log_.Contains("[INFO] RunExe ret=[3]."));
  // Another content of the same size in its place: refused.
  std::string bytes = ReadFile(path);
  // Flipping one byte keeps the size, so only the digest comparison can refuse the file.
  bytes[bytes.size() / 2] ^= 0x55;
  std::filesystem::remove(path);
  std::filesystem::remove(box_.Path("/argv/argv-1.txt"));
  WriteFile(path, bytes);
  chmod(path.c_str(), 0755);
  log_.Start("install_orchestrator_test");
  EXPECT_EQ(mgr.RunExe(path, argv, "/PID=1", false, package.totalSize, package.md5List), -1);
  EXPECT_FALSE(Ran(1));
  EXPECT_TRUE(log_.Contains("[ERROR] RunExe failed! err=["));
  EXPECT_FALSE(log_.Contains("RunExe ret="));
  // Upper-case digests of the list are the same digests.
  std::string upper = Md5Hex(bytes, true);
  // A size of -1 skips the size check, and the list passes when any entry equals the file's digest
  // in either case. A list with no digest skips the digest check.
  EXPECT_EQ(mgr.RunExe(path, argv, "/PID=1", false, -1, "x, " + upper), 3);
  // Without any digest nothing is checked; a missing file is -1.
  EXPECT_EQ(mgr.RunExe(path, argv, "/PID=1", false, -1, ","), 3);
  EXPECT_EQ(mgr.RunExe(path + ".gone", argv, "", false, -1, ""), -1);
}

}  // namespace
