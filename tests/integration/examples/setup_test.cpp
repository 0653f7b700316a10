// The demo products' silent installers in a machine sandbox: what they
// install and register for the installer to find, their log, and the
// faults that tests switch on through the environment.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "machine/installed_products.h"
#include "machine/system_info.h"
#include "run_program.h"
#include "support/sysroot.h"

namespace {

// Runs each demo setup against a sysroot sandbox and checks its result: installed files and modes,
// installed-products entries, the uninstall entry and the log. Faults come from
// VANTORIX_SETUP_EXIT, which ScopedEnv sets for one scope: a number becomes the exit code with
// nothing installed; "installed:N" installs, then exits N; "crash" dies of SIGSEGV; malformed
// values are real errors that exit with 4. VANTORIX_SETUP_FAULT_ONCE names a marker file so that
// only the first run fails. RunSetup with no arguments runs the main setup with the full switch
// set.
constexpr int kVantorix = 5793;
constexpr int kVelmora = 6021;

class SetupTest : public ::testing::Test {
 protected:
  // The blank in the folder name tests that /DIR= and /installpath: keep their value whole.
  std::string Folder() const { return box_.Path("/opt/Hal vern/Vantorix/"); }
  std::string LogPath() const { return box_.Path("/tmp/QEL-5793.log"); }

  // The main product's switches as the installer passes them, one element each.
  std::vector<std::string> Switches(const std::string& folder) const {
    // Includes a switch the setup does not know, so the test can check that it logs the switch and
    // goes on.
    return {"/VERYSILENT",
            "/NOPAGE",
            "/SUPPRESSMSGBOXES",
            "/LANG=de",
            "/LOG=" + LogPath(),
            "/installpath:" + folder,
            "/DIR=" + folder,
            "/QELWIN=7FFF00001A2B",  // no such window: progress is skipped
            "/PID=5793",
            "/SCENE_CODE=start page",
            "/POP_PRIVACY",
            "/TOKEN_PRODUCTINSTALL_ARG=--a b",
            "/FUTURE_SWITCH=1"};
  }
  ProgramEnd RunSetup(const std::string& program, std::vector<std::string> args) const {
    args.insert(args.begin(), BinPath(program));
    return RunProgram(args);
  }
  // The default run used by most tests: the main setup, installing into Folder().
  ProgramEnd RunSetup() const { return RunSetup("vantorix-setup", Switches(Folder())); }
  // Reads the version text stored in the setup binary, which the install must register unchanged.
  std::string PackageVersion(const std::string& program) const {
    std::string version;
    EXPECT_TRUE(GetFileVersionText(BinPath(program), &version));
    return version;
  }

  SysrootSandbox box_;
  InstalledProducts products_{"Halvern"};
};

TEST_F(SetupTest, InstallsTheProgramAndRegistersWhatTheInstallerLooksFor) {
  ProgramEnd end = RunSetup();
  ASSERT_TRUE(end.exited) << end.err;
  ASSERT_EQ(end.code(), 0) << ReadFile(LogPath());

  std::string program = Folder() + "Vantorix";
  EXPECT_EQ(ReadFile(program), ReadFile(BinPath("Vantorix")));
  struct stat st {};
  ASSERT_EQ(stat(program.c_str(), &st), 0);
  // The installed program must be executable, with mode 0755 exactly.
  EXPECT_EQ(st.st_mode & 0777, 0755u);

  std::string version = PackageVersion("vantorix-setup");
  EXPECT_EQ(version, "2.1.0.15");
  EXPECT_TRUE(products_.IsProductInstalled(kVantorix));
  EXPECT_FALSE(products_.IsProductInstalled(kVelmora));
  // Exactly one installed version, equal to the package's own version.
  EXPECT_EQ(products_.GetAllProductInstalledVersions(kVantorix), std::vector<std::string>{version});
  EXPECT_EQ(products_.GetInstalledVersion(kVantorix), version);
  EXPECT_EQ(products_.GetInstalledPath(kVantorix), Folder());
  EXPECT_EQ(products_.GetInstalledName(kVantorix), program);
  // The uninstall entry lists the same version under the product id as text.
  EXPECT_EQ(FindUninstallVersion("5793"), version);

  std::string log = ReadFile(LogPath());
  EXPECT_NE(log.find("[/SCENE_CODE=start page]"), std::string::npos) << log;
  // The log quotes each switch in brackets, so an unknown switch is visible but not fatal.
  EXPECT_NE(log.find("unknown switch ignored: [/FUTURE_SWITCH=1]"), std::string::npos) << log;
  EXPECT_NE(log.find("exit code 0"), std::string::npos) << log;
}

TEST_F(SetupTest, ARunAgainReplacesTheFilesAndAppendsToTheLog) {
  ASSERT_EQ(RunSetup().code(), 0);
  WriteFile(Folder() + "Vantorix", "damaged");
  ASSERT_EQ(RunSetup().code(), 0);
  EXPECT_EQ(ReadFile(Folder() + "Vantorix"), ReadFile(BinPath("Vantorix")));
  std::string log = ReadFile(LogPath());
  size_t first = log.find("exit code 0");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(log.find("exit code 0", first + 1), std::string::npos) << log;
  // A reinstall replaces the version entry and does not add a second one.
  EXPECT_EQ(products_.GetAllProductInstalledVersions(kVantorix).size(), 1u);
}

TEST_F(SetupTest, TheDependentInstallsWhereItsSwitchesSay) {
  std::string folder = box_.Path("/opt/Halvern/Velmora 2/");
  const struct {
    std::vector<std::string> folder_switches;
    std::string expected;
  } cases[] = {
      // The dependent's switch has a blank after the colon.
      {{"/installpath: " + folder, "/DIR=" + folder}, folder},
      {{"/installpath:", folder}, folder},
      {{"/DIR="}, box_.Path("/opt/Halvern/Velmora/")},
      {{}, box_.Path("/opt/Halvern/Velmora/")},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"/VERYSILENT", "/NOPAGE",
                                  "/LANG=en",    "/PID=6021",
                                  "/NOTRUN",     "/HOSTINFOPATH=" + box_.Path("/tmp/host info")};
    args.insert(args.end(), c.folder_switches.begin(), c.folder_switches.end());
    ProgramEnd end = RunSetup("velmora-setup", args);
    // All cases install into the same box, so each run must move the recorded path to its own
    // folder.
    ASSERT_EQ(end.code(), 0) << c.expected << "\n" << end.err;
    EXPECT_EQ(ReadFile(c.expected + "Velmora"), ReadFile(BinPath("Velmora"))) << c.expected;
    EXPECT_EQ(products_.GetInstalledPath(kVelmora), c.expected);
  }
  EXPECT_EQ(products_.GetAllProductInstalledVersions(kVelmora),
            std::vector<std::string>{PackageVersion("velmora-setup")});
  EXPECT_FALSE(products_.IsProductInstalled(kVantorix));
}

TEST_F(SetupTest, AnExitCodeFaultInstallsNothing) {
  const struct {
    const char* value;
    int code;
  } cases[] = {{"1", 1}, {"5", 5}, {"7", 7}, {"-1", -1}};
  for (const auto& c : cases) {
    ScopedEnv fault("VANTORIX_SETUP_EXIT", c.value);
    ProgramEnd end = RunSetup();
    EXPECT_TRUE(end.exited) << c.value;
    EXPECT_EQ(end.code(), c.code) << c.value;
    EXPECT_FALSE(products_.IsProductInstalled(kVantorix)) << c.value;
    // The product folder must not even be created.
    EXPECT_FALSE(std::filesystem::exists(Folder())) << c.value;
  }
  // After the loop no fault is set, so a clean run must succeed.
  EXPECT_EQ(RunSetup().code(), 0);  // the switch was the only cause
}

TEST_F(SetupTest, AFaultOfOneProductLeavesTheOtherAlone) {
  ScopedEnv fault("VANTORIX_SETUP_EXIT", "3");
  // The fault variable is read only by the main setup, so the dependent installs despite it.
  EXPECT_EQ(RunSetup("velmora-setup", {"/VERYSILENT"}).code(), 0);
  EXPECT_EQ(RunSetup().code(), 3);
  EXPECT_TRUE(products_.IsProductInstalled(kVelmora));
  EXPECT_FALSE(products_.IsProductInstalled(kVantorix));
}

TEST_F(SetupTest, InstalledThenAnExitCode) {
  // Installs fully, then reports 8, so the product is present although the code is nonzero.
  ScopedEnv fault("VANTORIX_SETUP_EXIT", "installed:8");
  EXPECT_EQ(RunSetup().code(), 8);
  EXPECT_TRUE(products_.IsProductInstalled(kVantorix));
  EXPECT_EQ(ReadFile(Folder() + "Vantorix"), ReadFile(BinPath("Vantorix")));
}

TEST_F(SetupTest, AFaultOnceFailsTheFirstRunOnly) {
  std::string marker = box_.Path("/tmp/failed-once");
  ScopedEnv fault("VANTORIX_SETUP_EXIT", "5");
  ScopedEnv once("VANTORIX_SETUP_FAULT_ONCE", marker.c_str());
  // The failed run creates the marker; the next run sees it and installs normally.
  EXPECT_EQ(RunSetup().code(), 5);
  EXPECT_FALSE(products_.IsProductInstalled(kVantorix));
  EXPECT_TRUE(std::filesystem::exists(marker));
  EXPECT_EQ(RunSetup().code(), 0);
  EXPECT_TRUE(products_.IsProductInstalled(kVantorix));
}

TEST_F(SetupTest, ACrashDiesOfASignalAndInstallsNothing) {
  ScopedEnv fault("VANTORIX_SETUP_EXIT", "crash");
  ProgramEnd end = RunSetup();
  EXPECT_FALSE(end.exited);
  // A signal ends the process, so exited is false and status stays -1.
  EXPECT_EQ(end.signal, SIGSEGV);
  EXPECT_FALSE(products_.IsProductInstalled(kVantorix));
}

TEST_F(SetupTest, RealErrorsExitFourWithALogLine) {
  // A regular file at /opt-file makes creating any folder below it fail.
  WriteFile(box_.Path("/opt-file"), "a file where a folder should be");
  const struct {
    std::string dir;
    // A null fault unsets the variable for that case.
    const char* fault;
  } cases[] = {
      {"/DIR=opt/relative/", nullptr},
      {"/DIR=" + box_.Path("/opt-file/Vantorix/"), nullptr},
      {"/DIR=" + Folder(), "seven"},
      {"/DIR=" + Folder(), "installed:x"},
  };
  for (const auto& c : cases) {
    ScopedEnv fault("VANTORIX_SETUP_EXIT", c.fault);
    ProgramEnd end = RunSetup("vantorix-setup", {"/VERYSILENT", "/LOG=" + LogPath(), c.dir});
    // A relative folder, a folder that cannot be made, and both malformed fault values all exit
    // with 4.
    EXPECT_EQ(end.code(), 4) << c.dir;
    EXPECT_FALSE(products_.IsProductInstalled(kVantorix)) << c.dir;
  }
  std::string log = ReadFile(LogPath());
  EXPECT_NE(log.find("error: not an absolute folder: [opt/relative/]"), std::string::npos) << log;
  EXPECT_NE(log.find("error: cannot make the folder"), std::string::npos) << log;
}

TEST_F(SetupTest, TheUninstallEntryRemovesTheProduct) {
  ASSERT_EQ(RunSetup().code(), 0);
  RegKey entry;
  std::string command;
  ASSERT_TRUE(entry.Open(RegRoot::kLocalMachine,
                         "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vantorix",
                         RegView::k64));
  ASSERT_TRUE(entry.ReadString("UninstallString", &command));
  // "<program>" /UNINSTALL
  size_t close = command.find('"', 1);
  ASSERT_TRUE(command[0] == '"' && close != std::string::npos) << command;
  EXPECT_EQ(command.substr(close + 1), " /UNINSTALL");
  EXPECT_EQ(RunProgram({command.substr(1, close - 1), "/UNINSTALL"}).code(), 0);
  EXPECT_FALSE(products_.IsProductInstalled(kVantorix));
  // An empty string means the uninstall entry is gone.
  EXPECT_EQ(FindUninstallVersion("5793"), "");
  EXPECT_FALSE(std::filesystem::exists(Folder() + "Vantorix"));
}

}  // namespace
