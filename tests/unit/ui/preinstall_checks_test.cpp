/*
 * Tests for the checks run before installing: dotted version comparison, the install folder
 * display, and PreInstallChecks. Those checks ask whether to cover an installed copy, refuse admin
 * paths, insist on a writable folder with enough space, make the folder tree and deal with a
 * running copy of the product. A scripted host answers each box in turn, records every box and
 * counts its callbacks, so tests check both the boxes' contents and the telemetry each answer
 * sends. The fixture builds an orchestrator prepared with a package of a chosen size, and
 * RunningProductTest starts a real process from the installed folder.
 */
#include "ui/preinstall_checks.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/file_util.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "skin_setup.h"
#include "support/wait_for.h"
#include "ui/install_folder.h"
#include "ui/modal_box.h"
#include "ui_test_util.h"
#include "unit/install/orchestrator_fixture.h"

namespace {

namespace fs = std::filesystem;

// Answers the boxes from a script and keeps what it was asked.
class ScriptedHost : public PreInstallHost {
 public:
  struct Answer {
    int result;
    std::string browse;  // a folder picked in the box before it closes
  };
  // Each box is recorded before it is answered. With no scripted answer left, the test fails and
  // the box counts as closed by the system.
  int ShowBox(MessageBoxParams params) override {
    boxes.push_back(params);
    if (answers.empty()) {
      ADD_FAILURE() << "unexpected box: " << params.content;
      return kBoxClosedBySystem;
    }
    // Answers are used in order, first one first.
    Answer answer = answers.front();
    answers.erase(answers.begin());
    // A browse answer calls the box's on_browse, as a pick in the folder dialog would, before the
    // box returns its result.
    if (!answer.browse.empty())
      params.on_browse(answer.browse);
    return answer.result;
  }
  void OnInstallFolderChanged() override { ++folder_changes; }
  void OpenInstallArea() override { ++install_area_opens; }
  void EnableTracking() override { ++tracking_enabled; }

  std::vector<Answer> answers;
  std::vector<MessageBoxParams> boxes;
  int folder_changes = 0, install_area_opens = 0, tracking_enabled = 0;
};

class PreInstallTest : public OrchestratorTest {
 protected:
  PreInstallTest() {
    runtime_.download_url = "https://srv.example/x86/setup.bin";
    runtime_.version = "2.1.0";
    arch_ = {false, false};
    EXPECT_TRUE(language_.LoadLangText(ReadTestFile(QEL_LANG_XML), "Halvern"));
    // The default install folder ends with a slash and exists before each test.
    run_state_.install_path = Root(2) + "Apps/";
    fs::create_directories(run_state_.install_path);
  }

  // The orchestrator after preparation, with a package of `size` bytes.
  QelMgr& Prepared(int64_t size) {
    // The size recorded for the download URL becomes the package's remote size once PrepareDown
    // has run.
    sizes_[runtime_.download_url] = size;
    QelMgr& mgr = Make();
    mgr.PrepareDown();
    return mgr;
  }
  PreInstallChecks Checks(QelMgr& mgr) {
    PreInstallServices services;
    // Launches are recorded, and after_launch_ lets a test change the disk between one launch and
    // the next.
    services.launch = [this](const DesktopLaunch& launch) {
      launches_.push_back(launch.argv);
      if (after_launch_)
        after_launch_();
      return DesktopLaunchResult{};
    };
    services.disk_analyser = analyser_;
    return PreInstallChecks(mgr, language_, telemetry_, host_, services);
  }
  // The product's record as its installer leaves it.
  static void Install(const std::string& folder, const std::string& exe, const char* version) {
    RegKey key;
    // Each call rewrites the same key, so the last Install decides the installed version and the
    // program path.
    ASSERT_TRUE(key.Create(RegRoot::kLocalMachine, "Software\\Acme\\Vantorix", RegView::k64));
    ASSERT_TRUE(key.WriteDword("PID", 5793));
    ASSERT_TRUE(key.WriteString("InstallInfo", "x"));
    ASSERT_TRUE(key.WriteString("InstallPath", folder));
    ASSERT_TRUE(key.WriteString("InstallName", exe));
    ASSERT_TRUE(key.WriteString("Version", version));
  }
  std::string Text(const char* name) { return language_.GetLangText(name); }
  // Renders the boxes the checks asked for, as the window would show them.
  void SaveShots(const std::string& prefix) {
    ASSERT_NE(UiDriver::SetUpUi(), nullptr);
    for (size_t i = 0; i < host_.boxes.size(); ++i) {
      MessageBoxParams params = host_.boxes[i];
      // An empty title is filled with the icon's default title, as the window does.
      if (params.title.empty())
        params.title = DefaultBoxTitle(language_, params.icon);
      CMessageBoxWnd box(params);
      ASSERT_TRUE(box.Create(0, "", WS_POPUP, 0));
      UiDriver::SaveShot(box, prefix + "_" + std::to_string(i + 1));
    }
  }

  LanguageTable language_{0x0409, 0x0409};
  ScriptedHost host_;
  std::string analyser_ = box_.Path("/usr/bin/baobab");
  std::vector<std::vector<std::string>> launches_;
  std::function<void()> after_launch_;
};

TEST(PreInstallVersions, ComparesPartsAsNumbersAndAPrefixIsOlder) {
  struct Case {
    const char* installed;
    const char* server;
    int cmp;
  } cases[] = {
      {"1.2", "1.2.0", 1},   {"1.2.0", "1.2", -1}, {"1.2.0", "1.2.0", 0}, {"1.9", "1.10", 1},
      {"1.10", "1.9", -1},   {"2", "10", 1},       {"01.2", "1.2", 0},    {"3.0.0.1", "3", -1},
      {"1.2.3", "1.2.4", 1}, {"1.x", "1.0", 0},
  };
  // A positive result means the server's version is newer. Parts compare as numbers, so 1.9 is
  // older than 1.10 and leading zeros do not count; a prefix is older, and "1.x" compares equal to
  // "1.0".
  for (const Case& c : cases)
    EXPECT_EQ(CompareDottedVersions(c.installed, c.server), c.cmp)
        << c.installed << " vs " << c.server;
}

TEST(PreInstallVersions, FolderDisplayEndsEveryPartWithASlash) {
  struct Case {
    const char *base, *brand, *product, *display;
  } cases[] = {
      {"/opt", "Acme", "Vantorix", "/opt/Acme/Vantorix/"},
      {"/opt/", "", "Vantorix", "/opt/Vantorix/"},
      {"/opt/", "Acme", "", "/opt/Acme/"},
      {"", "Acme", "Vantorix", "Acme/Vantorix/"},
      {"", "", "", ""},
  };
  // Each non-empty part is followed by one slash, no slash is added after a base that already ends
  // with one, empty parts are skipped, and all-empty parts give an empty string.
  for (const Case& c : cases)
    EXPECT_EQ(InstallFolderDisplay(c.base, c.brand, c.product), c.display) << c.base;
}

TEST_F(PreInstallTest, TheCoverQuestionComesForTheSameOrANewerVersionOnly) {
  struct Case {
    const char* installed;
    int answer;  // -1: no box
    bool go_on;
    const char* click;
  } cases[] = {
      {"1.2", -1, true, nullptr},  // a prefix of 1.2.0: older
      {"2.0.9", -1, true, nullptr},
      {"2.1.0", kBoxGray, false, "downloader_cover/2.1.0/downloader_cover_no"},
      {"2.1.0", kBoxPrimary, true, "downloader_cover/2.1.0/downloader_cover_yes"},
      {"2.10", kBoxClosedBySystem, false, "downloader_cover/2.10/downloader_cover_no"},
  };
  std::vector<std::string> pops, clicks;
  // Only the same or a newer installed version asks. OK goes on; the grey Cancel and a system
  // close both stop. Each answer is sent as a click under the installed version.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.installed);
    Install(box_.Path("/opt/Acme/Vantorix/"), "", c.installed);
    // Each case starts with a fresh host, so its boxes and answers do not carry over.
    host_ = ScriptedHost();
    if (c.answer >= 0)
      host_.answers = {{c.answer, ""}};
    EXPECT_EQ(Checks(Prepared(0)).CheckInstalledVersion(), c.go_on);
    ASSERT_EQ(host_.boxes.size(), c.answer >= 0 ? 1u : 0u);
    if (c.answer < 0)
      continue;
    pops.push_back("downloader_cover");
    clicks.push_back(c.click);
    const MessageBoxParams& box = host_.boxes[0];
    EXPECT_EQ(box.icon, kBoxIconWarning);
    EXPECT_EQ(box.title, "");  // the default one, filled by the window
    EXPECT_EQ(box.content, Text("tipmsg_installed"));
    EXPECT_EQ(box.primary_text, "OK");
    EXPECT_EQ(box.gray_text, "Cancel");
    EXPECT_EQ(box.second_text, "");
    EXPECT_EQ(box.style, 2);
  }
  EXPECT_EQ(telemetry_.Pops(), pops);
  EXPECT_EQ(telemetry_.Clicks(), clicks);
}

TEST_F(PreInstallTest, OneRunCanAskEveryFolderQuestion) {
  Install(box_.Path("/opt/Acme/Vantorix/"), "", "2.1.0");
  volumes_.read_only = {Root(2)};
  volumes_.disks[1].free = 450;  // the save folder's disk: 5 times the package
  std::string picked = Root(1) + "Apps/";
  fs::create_directories(picked);
  // A file named Acme in the picked folder keeps the brand folder from being made. So after the
  // disk-full box is closed, the run ends with the path-missing box.
  WriteFile(picked + "Acme", "x");
  host_.answers = {
      {kBoxPrimary, ""}, {kBoxPrimary, picked}, {kBoxClosedBySystem, ""}, {kBoxPrimary, ""}};
  EXPECT_FALSE(Checks(Prepared(100)).Run());
  ASSERT_EQ(host_.boxes.size(), 4u);
  EXPECT_EQ(host_.boxes[2].folder + host_.boxes[2].file_name, picked + "Acme/Vantorix/");
  EXPECT_EQ(host_.boxes[3].content, Text("errmsg_pathnoexist"));
  // The path-missing box sends no pop of its own; only the first three boxes do.
  EXPECT_EQ(telemetry_.Pops(),
            (std::vector<std::string>{"downloader_cover", "invalid_installation_path",
                                      "error_full_disk"}));
  SaveShots("preinstall");
}

TEST_F(PreInstallTest, CancellingTheCoverQuestionLeavesEverythingAsItWas) {
  Install(box_.Path("/opt/Acme/Vantorix/"), "", "2.1.0");
  host_.answers = {{kBoxGray, ""}};
  EXPECT_FALSE(Checks(Prepared(0)).Run());
  // None of the later steps ran: no join flag, no tracking, the folder is unchanged and its tree
  // is not made.
  EXPECT_EQ(run_state_.join_exp, "");
  EXPECT_EQ(telemetry_.Property("isjoinexp"), "");
  EXPECT_EQ(host_.tracking_enabled, 0);
  EXPECT_EQ(run_state_.install_path, Root(2) + "Apps/");
  EXPECT_FALSE(fs::exists(Root(2) + "Apps/Acme"));
}

TEST_F(PreInstallTest, ARunChecksTheFolderAndMakesItsTree) {
  // A folder given without a trailing slash gets one.
  run_state_.install_path = Root(2) + "Apps";
  EXPECT_TRUE(Checks(Prepared(0)).Run());
  EXPECT_TRUE(host_.boxes.empty());
  EXPECT_EQ(run_state_.install_path, Root(2) + "Apps/");
  EXPECT_TRUE(fs::is_directory(Root(2) + "Apps/Acme/Vantorix"));
  // A run that passes every check sets the join flag in both the run state and a telemetry
  // property, and turns tracking on once.
  EXPECT_EQ(run_state_.join_exp, "1");
  EXPECT_EQ(telemetry_.Property("isjoinexp"), "1");
  EXPECT_EQ(host_.tracking_enabled, 1);
}

TEST_F(PreInstallTest, AFolderTreeThatCannotBeMadeStopsWithTheInvalidPathBox) {
  struct Case {
    const char* brand;
    bool blocked;  // a file stands where the brand folder goes
  } cases[] = {{"Acme", true}, {"..", false}, {"a/../../x", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.brand);
    fs::remove_all(Root(2) + "Apps");
    fs::create_directories(Root(2) + "Apps");
    if (c.blocked)
      WriteFile(Root(2) + "Apps/Acme", "x");
    config_.ProductBrand = c.brand;
    host_ = ScriptedHost();
    host_.answers = {{kBoxPrimary, ""}};
    EXPECT_FALSE(Checks(Prepared(0)).Run());
    ASSERT_EQ(host_.boxes.size(), 1u);
    EXPECT_EQ(host_.boxes[0].icon, kBoxIconWarning2);
    EXPECT_EQ(host_.boxes[0].content, "Invalid path, please re-select.");
    EXPECT_EQ(host_.boxes[0].primary_text, "OK");
    EXPECT_EQ(host_.boxes[0].style, 2);
    EXPECT_FALSE(fs::exists(Root(2) + "Vantorix"));
    EXPECT_FALSE(fs::exists(Root(2) + "x"));
  }
}

TEST_F(PreInstallTest, AnAdminPathIsRefusedUnlessAllowed) {
  std::string admin = box_.Path("/usr/share/apps/");
  std::string plain = Root(2) + "Apps/";
  struct Case {
    const char* local;
    const char* server;
    std::string path;
    bool allowed;
  } cases[] = {
      {"0", "", admin, false},
      {"1", "0", admin, false},
      {"0", "1", admin, true},
      {"", "", admin, true},
      {"0", "", plain, true},
      {"0", "", box_.Path("/opt/x/"), false},
      {"0", "", admin + "../../", false},
  };
  // A non-empty server value decides. Otherwise the local one does, where "0" refuses and empty
  // allows. A path under /opt is refused too, and so is one that climbs out of the admin folder
  // with "..".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " local " + c.local + " server " + c.server);
    config_.IsAllowInstallAdminPath = c.local;
    runtime_.is_allow_install_admin_path = c.server;
    host_ = ScriptedHost();
    if (!c.allowed)
      host_.answers = {{kBoxPrimary, ""}};
    QelMgr& mgr = Prepared(0);
    EXPECT_EQ(Checks(mgr).CheckAdminPath(c.path), c.allowed);
    ASSERT_EQ(host_.boxes.size(), c.allowed ? 0u : 1u);
    if (!c.allowed) {
      EXPECT_EQ(host_.boxes[0].content, Text("tipmsg_adminpath"));
      EXPECT_EQ(host_.boxes[0].primary_text, "OK");
      EXPECT_EQ(host_.boxes[0].second_text, "Cancel");
      EXPECT_EQ(host_.boxes[0].style, 2);
    }
  }
  SaveShots("preinstall_adminpath");
}

TEST_F(PreInstallTest, AReadOnlyFolderAsksUntilAWritableOneIsPicked) {
  volumes_.read_only = {Root(2)};
  config_.InstallerStorageDirectory = "3";
  std::string writable = Root(0) + "Apps/";
  fs::create_directories(writable);
  // The first OK on the read-only folder only asks again. The second answer browses to a writable
  // folder, which is accepted.
  host_.answers = {{kBoxPrimary, ""}, {kBoxPrimary, writable}};
  QelMgr& mgr = Prepared(0);
  EXPECT_TRUE(Checks(mgr).CheckInstallPath());
  ASSERT_EQ(host_.boxes.size(), 2u);
  const MessageBoxParams& box = host_.boxes[0];
  EXPECT_EQ(box.icon, kBoxIconWarning);
  EXPECT_EQ(box.title, "Cannot Install. Access Denied");
  EXPECT_EQ(box.content, Text("unavailable_dir_tip"));
  EXPECT_EQ(box.primary_text, "Continue to install");
  EXPECT_EQ(box.second_text, "");
  EXPECT_EQ(box.style, 3);
  EXPECT_EQ(box.folder, Root(2) + "Apps/");
  // The box shows the base folder and the brand/product part separately, the latter as the file
  // name.
  EXPECT_EQ(box.file_name, "Acme/Vantorix/");
  EXPECT_EQ(run_state_.install_path, writable);
  EXPECT_EQ(host_.folder_changes, 1);
  // The download folder followed the install folder to its disk.
  EXPECT_EQ(mgr.config().ConfigFolder, Root(0) + "Acme/Download/");
  EXPECT_EQ(telemetry_.Pops(),
            (std::vector<std::string>{"invalid_installation_path", "invalid_installation_path"}));
  EXPECT_EQ(telemetry_.Clicks(),
            (std::vector<std::string>{"invalid_installation_path/install",
                                      "invalid_installation_path/installation_folder_changed",
                                      "invalid_installation_path/install"}));
  EXPECT_TRUE(log_.Contains("[INFO] install folder changed, old=[" + Root(2) + "Apps/], new=[" +
                            writable + "]."));

  // Closing the box gives up; picking an admin path is refused on the next turn.
  run_state_.install_path = Root(2) + "Apps/";
  config_.IsAllowInstallAdminPath = "0";
  // Every scripted answer must be used up: a system close alone, or a browse to an admin path
  // followed by the admin box's second button.
  for (const std::string& pick : {std::string(), box_.Path("/usr/lib/x")}) {
    host_ = ScriptedHost();
    host_.answers = {{pick.empty() ? kBoxClosedBySystem : kBoxPrimary, pick}};
    if (!pick.empty())
      host_.answers.push_back({kBoxSecond, ""});
    EXPECT_FALSE(Checks(Prepared(0)).CheckInstallPath()) << pick;
    EXPECT_TRUE(host_.answers.empty());
  }
}

TEST_F(PreInstallTest, ADiskFullBoxClosedWithoutAButtonGoesOnWhenThePackageFits) {
  // The save folder is on disk 1: disk 2 needs 4 times the package.
  struct Case {
    int64_t free;
    bool privacy;
    bool go_on;
  } cases[] = {{150, false, true}, {399, true, true}, {99, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.free);
    // The tree is removed each turn, so the test can see whether this turn made it.
    fs::remove_all(Root(2) + "Apps/Acme");
    volumes_.disks[2].free = c.free;
    config_.PrivacyPost = c.privacy ? "1" : "0";
    host_ = ScriptedHost();
    host_.answers = {{kBoxClosedBySystem, ""}};
    QelMgr& mgr = Prepared(100);
    ASSERT_EQ(mgr.remote_package_size(), 100);
    EXPECT_EQ(Checks(mgr).Run(), c.go_on);
    ASSERT_EQ(host_.boxes.size(), 1u);
    const MessageBoxParams& box = host_.boxes[0];
    EXPECT_EQ(box.icon, kBoxIconDiskFull);
    EXPECT_EQ(box.title, "Insufficient Disk Space");
    EXPECT_EQ(box.content, Text("not_enough_disk_space") + " " + Text("change_dir_or_clean_disk"));
    EXPECT_EQ(box.primary_text, "Continue to install");
    EXPECT_EQ(box.second_text, "Clean Disk");
    EXPECT_EQ(box.style, 3);
    EXPECT_EQ(box.folder + box.file_name, Root(2) + "Apps/Acme/Vantorix/");
    EXPECT_EQ(host_.install_area_opens, c.privacy ? 1 : 0);
    EXPECT_EQ(fs::is_directory(Root(2) + "Apps/Acme/Vantorix"), c.go_on);
    EXPECT_EQ(log_.Contains("[ERROR] disk space less then package size."), !c.go_on);
  }
  EXPECT_EQ(telemetry_.Clicks(),
            std::vector<std::string>(3, "error_full_disk/install_error_close"));

  // Enough for the installation too: no box.
  volumes_.disks[2].free = 400;
  host_ = ScriptedHost();
  EXPECT_TRUE(Checks(Prepared(100)).CheckInstallPath());
}

TEST_F(PreInstallTest, CleaningTheDiskStartsTheAnalyserOnItsVolumeAndAsksAgain) {
  volumes_.disks[2].free = 150;
  std::string roomy = Root(0) + "Apps/";
  fs::create_directories(roomy);
  // Two Clean Disk answers, then OK with a roomy folder. Each cleaning launches a program on the
  // folder's volume, and the box is shown again.
  host_.answers = {{kBoxSecond, ""}, {kBoxSecond, ""}, {kBoxPrimary, roomy}};
  fs::create_directories(box_.Path("/usr/bin"));
  WriteFile(analyser_, "");
  // The second cleaning finds no analyser and opens the file manager.
  after_launch_ = [this] { fs::remove(analyser_); };
  EXPECT_TRUE(Checks(Prepared(100)).CheckInstallPath());
  ASSERT_EQ(launches_.size(), 2u);
  // The volume argument is a leading part of the install folder's path.
  std::string volume = launches_[0][1];
  EXPECT_EQ(launches_[0], (std::vector<std::string>{analyser_, volume}));
  EXPECT_EQ(launches_[1], (std::vector<std::string>{"xdg-open", volume}));
  EXPECT_EQ(Root(2).rfind(volume, 0), 0u) << volume;
  EXPECT_TRUE(
      log_.Contains("[INFO] disk cleanup, start [xdg-open] on [" + volume + "], error=[0]."));
  EXPECT_EQ(run_state_.install_path, roomy);
  EXPECT_EQ(host_.boxes.size(), 3u);
  EXPECT_EQ(telemetry_.Clicks(),
            (std::vector<std::string>{"error_full_disk/clean_disk", "error_full_disk/clean_disk",
                                      "error_full_disk/installation_folder_changed",
                                      "error_full_disk/install"}));
}

// A copy of the product running from its installed folder.
class RunningProductTest : public PreInstallTest {
 protected:
  // A copy of sleep is started from the installed folder. The test waits until /proc shows that
  // program as the process's executable, so the checks find it running there.
  RunningProductTest() : folder_(box_.Path("/opt/Acme/Vantorix/")) {
    fs::create_directories(folder_);
    fs::copy_file("/bin/sleep", folder_ + "vantorix");
    Install(folder_, folder_ + "vantorix", "1.0");
    int error = 0;
    EXPECT_TRUE(SpawnProcess({folder_ + "vantorix", "60"}, {}, &pid_, &error)) << error;
    EXPECT_TRUE(WaitFor([&] {
      std::error_code ec;
      return fs::read_symlink("/proc/" + std::to_string(pid_) + "/exe", ec) == folder_ + "vantorix";
    }));
  }
  ~RunningProductTest() override {
    // A copy still running when the test ends is terminated and reaped.
    if (pid_ > 0) {
      TerminateProcess(pid_, 1000);
      Reap();
    }
  }
  int Reap() {
    int code = -1;
    EXPECT_EQ(WaitProcess(pid_, -1, &code), WaitResult::kExited);
    pid_ = 0;
    return code;
  }

  std::string folder_;
  pid_t pid_ = 0;
};

// "I Closed It" while the copy still runs stops the run and terminates nothing. The same checks
// object then asks again, and "Close Automatically" ends the copy with SIGTERM, seen as exit code
// 128 + 15.
TEST_F(RunningProductTest, IClosedItStopsAndTheNextClickAsksAgainThenEndsIt) {
  host_.answers = {{kBoxSecond, ""}};
  PreInstallChecks checks = Checks(Prepared(0));
  EXPECT_FALSE(checks.Run());
  ASSERT_EQ(host_.boxes.size(), 1u);
  const MessageBoxParams& box = host_.boxes[0];
  EXPECT_EQ(box.content,
            "vantorix is currently running. Please close the software before installation.");
  EXPECT_EQ(box.primary_text, "Close Automatically");
  EXPECT_EQ(box.second_text, "I Closed It, Continue");
  EXPECT_EQ(box.icon, kBoxIconWarning);
  EXPECT_EQ(box.style, 2);
  EXPECT_TRUE(ProcessExists(pid_));
  EXPECT_EQ(run_state_.join_exp, "");
  SaveShots("preinstall_running");

  host_.answers = {{kBoxPrimary, ""}};
  EXPECT_TRUE(checks.Run());
  EXPECT_EQ(host_.boxes.size(), 2u);
  EXPECT_EQ(Reap(), 128 + 15);
  EXPECT_EQ(telemetry_.Pops(), (std::vector<std::string>{"process_detected", "process_detected"}));
  EXPECT_EQ(telemetry_.Clicks(), (std::vector<std::string>{"process_detected/manual_close",
                                                           "process_detected/auto_close"}));
}

TEST_F(RunningProductTest, ABoxClosedWithoutAButtonEndsNothing) {
  // A system close and the close button both pass the check without terminating anything or
  // sending clicks, and the log says so.
  host_.answers = {{kBoxClosedBySystem, ""}, {kBoxCloseButton, ""}};
  PreInstallChecks checks = Checks(Prepared(0));
  EXPECT_TRUE(checks.CheckRunning());
  EXPECT_TRUE(checks.CheckRunning());
  EXPECT_EQ(host_.boxes.size(), 2u);
  EXPECT_TRUE(ProcessExists(pid_));
  EXPECT_TRUE(telemetry_.Clicks().empty());
  EXPECT_TRUE(log_.Contains("[INFO] running product box closed, nothing terminated."));
}

TEST_F(RunningProductTest, AllowRunTimeInstallNeitherReportsNorEnds) {
  // With AllowRunTimeInstall set to "1", the running copy is not even reported.
  config_.AllowRunTimeInstall = "1";
  EXPECT_TRUE(Checks(Prepared(0)).Run());
  EXPECT_TRUE(host_.boxes.empty());
  EXPECT_TRUE(telemetry_.Pops().empty());
  EXPECT_TRUE(ProcessExists(pid_));
}

}  // namespace

// A folder not made yet is judged by the folder above it, and checking it never makes it.
TEST_F(PreInstallTest, AFolderNotMadeYetIsAsWritableAsItsParent) {
  struct Case {
    const char* name;
    bool parent_read_only;
    size_t boxes;
  } cases[] = {{"writable parent", false, 0}, {"read-only parent", true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    volumes_.read_only.clear();
    if (c.parent_read_only)
      volumes_.read_only = {Root(1)};
    host_.boxes.clear();
    // Only a read-only parent brings a box; it is closed by the system and the check fails.
    host_.answers = {{kBoxClosedBySystem, ""}};
    QelMgr& mgr = Prepared(0);
    run_state_.install_path = Root(1) + "not/made/yet/";
    EXPECT_EQ(Checks(mgr).CheckInstallPath(), !c.parent_read_only);
    EXPECT_EQ(host_.boxes.size(), c.boxes);
    EXPECT_FALSE(fs::exists(Root(1) + "not"));
  }
}
