/*
 * Tests the fork install, in which a second run of the installer started with
 * OnlyForkInstallDependent=1 installs the dependents whose ForkInstall is "1". BuildForkCommand
 * and HostInfoText are checked as text builders, and WriteHostInfo against the file system. The
 * QelMgr steps run through ForkInstallTest, which records each start instead of creating a
 * process. The child is started once, after every package has reported download success, and in
 * fork mode the manager builds only the marked dependents.
 */
#include "install/fork_install.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "machine/system_info.h"
#include "orchestrator_fixture.h"
#include "platform/resources.h"

namespace {

// argv keeps each value whole, blanks and quotes included. text is the logged form: it quotes a
// value holding a blank or a quote, escapes an inner quote as \", leaves an empty value bare and
// prints the window as an unsigned decimal.
TEST(ForkCommand, EachValueIsOneArgumentAndTheLogQuotesBlanks) {
  const struct Case {
    const char* lang;
    uint64_t window;
    std::vector<std::string> argv;
    std::string text;
  } cases[] = {
      {"en",
       6699,
       {"/opt/q l/qel", "OnlyForkInstallDependent=1", "HostLang=en", "HostVersion=2.1.0.15",
        "HostHwnd=6699"},
       "\"/opt/q l/qel\" OnlyForkInstallDependent=1 HostLang=en HostVersion=2.1.0.15 "
       "HostHwnd=6699"},
      {"Bahasa Indonesia",
       0,
       {"/opt/q l/qel", "OnlyForkInstallDependent=1", "HostLang=Bahasa Indonesia",
        "HostVersion=2.1.0.15", "HostHwnd=0"},
       "\"/opt/q l/qel\" OnlyForkInstallDependent=1 HostLang=\"Bahasa Indonesia\" "
       "HostVersion=2.1.0.15 HostHwnd=0"},
      {"",
       18446744073709551615u,
       {"/opt/q l/qel", "OnlyForkInstallDependent=1", "HostLang=", "HostVersion=2.1.0.15",
        "HostHwnd=18446744073709551615"},
       "\"/opt/q l/qel\" OnlyForkInstallDependent=1 HostLang= HostVersion=2.1.0.15 "
       "HostHwnd=18446744073709551615"},
      {"a\"b",
       1,
       {"/opt/q l/qel", "OnlyForkInstallDependent=1", "HostLang=a\"b", "HostVersion=2.1.0.15",
        "HostHwnd=1"},
       "\"/opt/q l/qel\" OnlyForkInstallDependent=1 HostLang=\"a\\\"b\" HostVersion=2.1.0.15 "
       "HostHwnd=1"},
  };
  for (const Case& c : cases) {
    ForkCommand command = BuildForkCommand("/opt/q l/qel", c.lang, "2.1.0.15", c.window);
    EXPECT_EQ(command.argv, c.argv) << c.lang;
    EXPECT_EQ(command.text, c.text) << c.lang;
  }
}

// Keys keep a fixed order and every value is escaped (quote, backslash, newline, tab), so a value
// imitating a closing brace and a new key stays inside selectlang. ä passes unchanged.
TEST(HostInfo, TheExactTextInItsOrderWithValuesEscaped) {
  EXPECT_EQ(HostInfoText({"5793", "2.1.0.15", "1.0.0.1", "en"}),
            "{\"product_id\":\"5793\",\"prodcutver\":\"2.1.0.15\",\"qelversion\":\"1.0.0.1\","
            "\"selectlang\":\"en\"}");
  EXPECT_EQ(HostInfoText({"", "", "", "x\"},\"product_id\":\"1\\\n\tä"}),
            "{\"product_id\":\"\",\"prodcutver\":\"\",\"qelversion\":\"\","
            "\"selectlang\":\"x\\\"},\\\"product_id\\\":\\\"1\\\\\\n\\tä\"}");
}

TEST(HostInfo, WrittenWholeAndNeverThroughALink) {
  SysrootSandbox box;
  std::string folder = box.Path("/info/");
  std::filesystem::create_directories(folder);
  std::string path = HostInfoPath(folder, "20240102030405");
  // The path is the folder plus qel_fork_lumo_, the stamp and .txt. The earlier 500-byte file is
  // replaced whole, not overwritten at its start.
  EXPECT_EQ(path, folder + "qel_fork_lumo_20240102030405.txt");
  WriteFile(path, std::string(500, 'x'));
  ASSERT_TRUE(WriteHostInfo(path, "{\"a\":\"b\"}"));
  EXPECT_EQ(ReadFile(path), "{\"a\":\"b\"}");

  // When the path is a symbolic link, the write fails and the link's target keeps its text. A
  // missing folder fails too.
  std::string victim = box.Path("/victim");
  WriteFile(victim, "keep");
  std::filesystem::remove(path);
  std::filesystem::create_symlink(victim, path);
  EXPECT_FALSE(WriteHostInfo(path, "{}"));
  EXPECT_EQ(ReadFile(victim), "keep");
  EXPECT_FALSE(WriteHostInfo(box.Path("/no/folder/x.txt"), "{}"));
}

class ForkInstallTest : public OrchestratorTest {
 protected:
  ForkInstallTest() {
    runtime_.download_url = "https://srv.example/x86/setup.bin";
    runtime_.version = "2.1.0";
    arch_ = {false, false};
    config_.dependents = {Dependent("300", "0"), Dependent("10819", "1"), Dependent("302", "1")};
    run_state_.select_lang = "Bahasa Indonesia";
    // Runs the real fork step but swaps process creation for a recorder: start_fork stores the
    // argv and reports success, so starts_ holds one entry per child.
    customize_ = [this](QelMgrServices& s) {
      s.fork_install = nullptr;  // the real step
      s.own_executable = "/opt/qel/qel-installer";
      s.host_info_folder = box_.Path("/info/");
      s.start_fork = [this](const std::vector<std::string>& argv) {
        starts_.push_back(argv);
        return true;
      };
    };
    std::filesystem::create_directories(box_.Path("/info/"));
  }
  static DependentItem Dependent(const char* id, const char* fork) {
    DependentItem item = OrchestratorTest::Dependent(id);
    item.ForkInstall = fork;
    return item;
  }
  std::vector<int> Ids() const {
    std::vector<int> ids;
    for (const PackageTask& t : mgr_->packages())
      ids.push_back(t.productId);
    return ids;
  }
  // Every package downloaded, in list order.
  void DownloadAll(QelMgr& mgr) {
    for (PackageTask& t : mgr.packages()) {
      mgr.OnFileSize(t.productId, 10);
      mgr.OnProgress(t.productId, 10, 10, 1);
    }
    for (PackageTask& t : mgr.packages())
      mgr.OnDownloadSuccess(t.productId, 0);
  }

  std::vector<std::vector<std::string>> starts_;
};

TEST_F(ForkInstallTest, StartedOnceWhenEveryDownloadIsComplete) {
  QelMgr& mgr = Make();
  mgr.PrepareDown();
  // Only the product and the dependent marked "0" enter this run's list; 10819 and 302 are left to
  // the child.
  ASSERT_EQ(Ids(), (std::vector<int>{5793, 300}));
  ASSERT_TRUE(mgr.NeedsForkInstall());
  mgr.SetMainWindow(4660);
  // The product's package carries its version.
  std::string folder = mgr.FindPackage(5793)->saveFolder;
  WriteFile(folder + "setup.bin", "package");
  std::string error;
  // HostVersion is read from the VERSION resource of the product's downloaded package, which is
  // written here before OnFileName reports its name.
  ASSERT_TRUE(WriteResources(folder + "setup.bin", {{"VERSION", "2.1.0.15"}}, &error)) << error;
  mgr.OnFileName(5793, "setup.bin");
  // Every byte is there, but the product's download has not ended yet (its
  // digest is being checked): no child.
  mgr.OnProgress(5793, 10, 10, 1);
  mgr.OnProgress(300, 10, 10, 1);
  mgr.OnDownloadSuccess(300, 0);
  EXPECT_TRUE(starts_.empty());
  // The child starts on the last download success, not when the last byte arrives.
  mgr.OnDownloadSuccess(5793, 0);
  ASSERT_EQ(starts_.size(), 1u);
  // "All complete" again (a package fetched once more): no second child.
  mgr.OnDownloadSuccess(300, 1);
  EXPECT_FALSE(mgr.ForkInstallDependent());
  ASSERT_EQ(starts_.size(), 1u);
  // HostHwnd is the main window 4660 in decimal, and the log shows the quoted text form.
  EXPECT_EQ(starts_[0], (std::vector<std::string>{
                            "/opt/qel/qel-installer", "OnlyForkInstallDependent=1",
                            "HostLang=Bahasa Indonesia", "HostVersion=2.1.0.15", "HostHwnd=4660"}));
  EXPECT_TRUE(log_.Contains(
      "[INFO] Fork install dependent: \n \"/opt/qel/qel-installer\" OnlyForkInstallDependent=1 "
      "HostLang=\"Bahasa Indonesia\" HostVersion=2.1.0.15 HostHwnd=4660"));
}

TEST_F(ForkInstallTest, NothingStartsWithoutForkDependentsOrConsent) {
  enum Spoil { kNoForkDependents, kOfferDeclined, kForkCopy };
  for (Spoil spoil : {kNoForkDependents, kOfferDeclined, kForkCopy}) {
    // Each round spoils one condition on the fixture's fields and restores them from these copies
    // at the end, so the next round starts from the shared setup.
    ProductConfig config = config_;
    RunState state = run_state_;
    if (spoil == kNoForkDependents)
      config_.dependents = {Dependent("300", "0")};
    if (spoil == kOfferDeclined)
      run_state_.agree_ext_install.clear();
    fork_mode_ = spoil == kForkCopy;
    QelMgr& mgr = Make();
    mgr.PrepareDown();
    DownloadAll(mgr);
    EXPECT_FALSE(mgr.ForkInstallDependent()) << spoil;
    EXPECT_TRUE(starts_.empty()) << spoil;
    config_ = config;
    run_state_ = state;
  }
}

TEST_F(ForkInstallTest, TheCompanionOffer) {
  const struct Case {
    std::vector<DependentItem> dependents;
    bool companion;
  } cases[] = {
      {{Dependent("300", "1"), Dependent("10819", "1")}, true},
      {{Dependent("10819", "0")}, false},
      {{Dependent("300", "1")}, false},
      {{}, false},
  };
  for (const Case& c : cases) {
    config_.dependents = c.dependents;
    EXPECT_EQ(Make().HasForkCompanion(), c.companion) << c.dependents.size();
  }
}

TEST_F(ForkInstallTest, TheForkCopyBuildsOnlyItsDependentsAndNoRuntime) {
  fork_mode_ = true;
  config_.Dotnetminver = "4.5";
  config_.Dotneturl = "https://local/rt.bin";
  dotnet_missing_ = true;
  QelMgr& mgr = Make();
  mgr.PrepareDown();
  // In fork mode the list holds only the dependents marked "1", in config order, and the missing
  // runtime is neither queried nor added.
  EXPECT_EQ(Ids(), (std::vector<int>{10819, 302}));
  EXPECT_EQ(dotnet_asked_, "");  // the first copy installs the runtime
  EXPECT_FALSE(mgr.NeedsForkInstall());
}

TEST_F(ForkInstallTest, TheForkCopyHandsTheCompanionItsHostInformation) {
  fork_mode_ = true;
  // Wraps the fixture's customize_ so its services stay and only host_version is added.
  customize_ = [base = customize_](QelMgrServices& s) {
    base(s);
    s.host_version = "2.1.0.15";
  };
  run_state_.install_path = box_.Path("/opt/");
  QelMgr& mgr = Make();
  mgr.PrepareDown();
  mgr.BuildInstallPara("en");
  const PackageTask* lumo = mgr.FindPackage(10819);
  ASSERT_NE(lumo, nullptr);
  std::string info;
  for (const std::string& arg : lumo->installArgv) {
    if (arg.rfind("/HOSTINFOPATH=", 0) == 0)
      info = arg.substr(14);
  }
  // The file lies in host_info_folder and holds the product id, the host version, this program's
  // own version and the selected language in HostInfoText form.
  ASSERT_EQ(info.rfind(box_.Path("/info/qel_fork_lumo_"), 0), 0u) << info;
  EXPECT_EQ(ReadFile(info),
            "{\"product_id\":\"5793\",\"prodcutver\":\"2.1.0.15\",\"qelversion\":\"" +
                GetOwnVersion() + "\",\"selectlang\":\"Bahasa Indonesia\"}");
  EXPECT_EQ(lumo->installArgv[lumo->installArgv.size() - 2], "/NOTRUN");
  EXPECT_TRUE(log_.Contains("[INFO] host info path=[" + info + "]"));
  // The other fork dependent gets neither.
  for (const std::string& arg : mgr.FindPackage(302)->installArgv)
    EXPECT_EQ(arg.find("/HOSTINFOPATH="), std::string::npos);
}

TEST_F(ForkInstallTest, TheRuntimeCheckDecidesThePackageByDefault) {
  config_.Dotnetminver = "4.5";
  config_.Dotneturl = "https://local/rt.bin";
  // Without the dotnet_missing override the registry decides. With no .NET record the runtime
  // package leads the list and dotnetver reports its minimum version. Once an Install=1 record
  // with 4.8.04084 exists, the product leads.
  customize_ = [](QelMgrServices& s) { s.dotnet_missing = nullptr; };
  Make().PrepareDown();
  EXPECT_EQ(Ids().front(), kDotNetProductId);
  EXPECT_EQ(telemetry_.Property("dotnetver"), "4.5");

  RegKey key;
  ASSERT_TRUE(key.Create(RegRoot::kLocalMachine,
                         "Software\\Microsoft\\NET Framework Setup\\NDP\\v4\\Full"));
  key.WriteDword("Install", 1);
  key.WriteString("Version", "4.8.04084");
  Make().PrepareDown();
  EXPECT_EQ(Ids().front(), 5793);
}

}  // namespace
