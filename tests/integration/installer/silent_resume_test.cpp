// The silent job over more than one run, and with what it needs first:
// the prerequisite runtime, the companion's fork copy, a run killed or
// stopped and the next one resuming its download.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "silent_install_fixture.h"

namespace {

// The product needs the prerequisite runtime, and the companion comes as a
// dependent that a second, hidden copy of the installer installs.
class SilentPrerequisites : public SilentInstall {
 protected:
  void ClearPackages() {
    for (const char* name : {"runtime-setup", "lumo-setup"})
      world_.Clear(name);
  }
  void SetUp() override {
    SilentInstall::SetUp();
    ClearPackages();
  }
  // A fork copy must not outlive the machine it works on.
  void TearDown() override {
    if (Count("[INFO] Fork install dependent: ") > 0) {
      EXPECT_TRUE(WaitForForkCopy());
    }
    SilentInstall::TearDown();
    ClearPackages();
  }
  static constexpr const char* kForkLog = "hvForkQEL.log";
  // The fork copy's last line: it has ended (its code in the line).
  bool WaitForForkCopy() const {
    return WaitUntil([&] { return Count("[INFO] exit! code=", kForkLog) > 0; });
  }
};

TEST_F(SilentPrerequisites, RuntimeFirstThenTheProductAndAForkCopyInstallsTheCompanion) {
  configure_ = {"--with-runtime", "--with-companion"};
  RunEnd end = Run();
  ASSERT_EQ(end.code, 0) << end.err;
  EXPECT_EQ(Versions(kDotNetProductId), std::vector<std::string>{"4.8.4084.0"});
  EXPECT_TRUE(IsDotNetInstalled("4.5"));
  EXPECT_EQ(Versions(kProductId), std::vector<std::string>{"2.1.0.15"});
  EXPECT_EQ(Versions(kDependentId), std::vector<std::string>{"1.4.2.7"});
  ExpectInOrder({
      "[INFO] runtime check, min=[4.5], registry=[0].",
      "[INFO] QelMgr StartDownTask: 9876,",
      "[INFO] QelMgr InstallTask pid: 9876",
      "[INFO] QelMgr InstallTask res: 0",
      "[INFO] QelMgr InstallTask pid: 6021",
      "[INFO] QelMgr InstallTask pid: 5793",
      "[INFO] silent, installed.",
  });
  // The first copy starts one fork copy and installs no companion itself.
  EXPECT_EQ(Count("[INFO] Fork install dependent: "), 1u);
  EXPECT_EQ(Count("[INFO] QelMgr InstallTask pid: 10819"), 0u);

  ASSERT_TRUE(WaitForForkCopy());
  EXPECT_EQ(Count("[INFO] exit! code=[0]", kForkLog), 1u);
  ExpectInOrder(
      {"[INFO] start, fork=[1].", "[INFO] set select lang=[en].", "[INFO] set host hwnd=[0].",
       "[INFO] silent mode", "[INFO] host info path=[", "[INFO] QelMgr InstallTask pid: 10819",
       "[INFO] QelMgr InstallTask res: 0", "[INFO] silent, installed."},
      kForkLog);
  for (int other : {kDotNetProductId, kDependentId, kProductId})
    EXPECT_EQ(Count("[INFO] QelMgr StartDownTask: " + std::to_string(other), kForkLog), 0u);
  EXPECT_EQ(Versions(kLumoCenterProductId), std::vector<std::string>{"3.2.0.8"});
  EXPECT_TRUE(IsLumoCenterInstalled());

  // The companion's setup was told not to start it and got the host
  // information file.
  std::string record = ReadFile(box_->Path("/var/lib/lumocenter/setup.log"));
  ASSERT_FALSE(record.empty());
  CJsonObject json(record.substr(0, record.find('\n')));
  int32_t not_run = 0;
  std::string path, info;
  ASSERT_TRUE(json.GetMember("notrun", not_run));
  ASSERT_TRUE(json.GetMember("hostinfopath", path));
  ASSERT_TRUE(json.GetMember("hostinfo", info));
  EXPECT_EQ(not_run, 1);
  EXPECT_EQ(path.rfind(box_->Path("/tmp/Halvern/QEL/qel_fork_lumo_"), 0), 0u) << path;
  std::string own_version;
  ASSERT_TRUE(GetFileVersionText(Installer(), &own_version));
  EXPECT_EQ(info, "{\"product_id\":\"5793\",\"prodcutver\":\"2.1.0.15\",\"qelversion\":\"" +
                      own_version + "\",\"selectlang\":\"en\"}");
  EXPECT_FALSE(std::filesystem::exists(box_->Path("/var/lib/lumocenter/starts.log")));
}

TEST_F(SilentPrerequisites, TheCheckerAnswersForRuntimeTwoPointZero) {
  configure_ = {"--with-runtime", "--runtime-min", "2.0"};
  RunEnd end = Run();
  ASSERT_EQ(end.code, 0) << end.err;
  EXPECT_EQ(Count("[INFO] runtime checker verdict=[0]."), 1u);
  EXPECT_EQ(Count("[INFO] QelMgr StartDownTask: 9876,"), 1u);
  EXPECT_EQ(Versions(kDotNetProductId), std::vector<std::string>{"4.8.4084.0"});
  // Installed now: the next run's checker passes and the runtime is not
  // fetched again.
  end = Run();
  ASSERT_EQ(end.code, 0) << end.err;
  EXPECT_EQ(Count("[INFO] runtime check, min=[2.0], registry=[1]."), 1u);
  EXPECT_EQ(Count("[INFO] runtime checker verdict=[1]."), 1u);
  EXPECT_EQ(Count("[INFO] QelMgr StartDownTask: 9876,"), 0u);
  // No companion offered: no fork copy.
  EXPECT_EQ(Count("[INFO] Fork install dependent: "), 0u);
  EXPECT_FALSE(std::filesystem::exists(box_->Path("/tmp/Halvern/QEL/NFWCHK.exe")));
  EXPECT_FALSE(std::filesystem::exists(box_->Path("/tmp/Halvern/QEL/NFWCHK.exe.config")));
}

// A package large enough for checkpoints, served from the world's files:
// the product's setup with a block of random bytes among its resources.
class SilentResume : public SilentInstall {
 protected:
  static constexpr const char* kBig = kBigPackage;

  // The journal of an earlier test's big package would satisfy a wait for
  // this test's bytes before its installer even runs.
  void SetUp() override {
    SilentInstall::SetUp();
    world_.Clear(kBig);
  }

  // The runtime document offers the big package instead of the product's,
  // and the world holds each of its answers after `hold_after` bytes.
  int64_t OfferBigPackage(int64_t hold_after) {
    BigPackage big = MakeBigPackage(world_, kBig, box_->Path("/padding"));
    OfferInRuntime(world_, big);
    EXPECT_TRUE(
        world_.AddFault(std::string("{\"file\": \"") + kBig +
                        "\", \"fault\": \"hold\", \"after\": " + std::to_string(hold_after) + "}"));
    return big.size;
  }
};

TEST_F(SilentResume, AKilledRunResumesItsDownload) {
  // Every connection stops after 2 MB: more than a checkpoint's worth in
  // all, never the whole package.
  int64_t size = OfferBigPackage(2000000);
  pid_t pid = Start({"Silent=1", "Lang=en"});
  std::string temp;
  std::map<int64_t, int64_t> record;
  ASSERT_TRUE(WaitUntil([&] {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(SaveFolder(), error)) {
      if (entry.path().extension() == ".~P2S")
        temp = entry.path();
    }
    return !temp.empty() &&
           ns_Drav::ReadResumeRecord(ns_Drav::PlatformFileCalls(), temp, size, false, &record);
  }));
  kill(pid, SIGKILL);
  Wait(pid);
  world_.Clear(kBig);
  EXPECT_TRUE(std::filesystem::exists(RunStateFile()));

  RunEnd end = Run();
  ASSERT_EQ(end.code, 0) << end.err;
  EXPECT_EQ(Versions(kProductId), std::vector<std::string>{"2.1.0.15"});
  // The first attempt of the second run starts from the record.
  int64_t present = -1;
  for (const std::string& line : Messages()) {
    if (present < 0 && line.rfind("[INFO] download resumed, task_id=[5793], present=[", 0) == 0)
      present = std::stoll(line.substr(line.find("present=[") + 9));
  }
  // At least what the record read before the kill held: a checkpoint
  // written after it holds more.
  int64_t missing = 0;
  for (const auto& [first, last] : record)
    missing += last - first + 1;
  ASSERT_GT(present, 0);
  ASSERT_GE(present, size - missing);
  // The second run asks only for bytes that the last checkpoint lacked,
  // each once.
  EXPECT_EQ(BytesAskedOfMissing(record, world_.Journal(kBig)), size - present);
}

TEST_F(SilentResume, SigtermCancelsAndTheNextRunResumes) {
  OfferBigPackage(1000000);
  pid_t pid = Start({"Silent=1", "Lang=en"});
  // The product's download is under way once a connection has got as far
  // as the world lets it.
  ASSERT_TRUE(WaitUntil([&] {
    std::vector<WorldRequest> requests = world_.Journal(kBig);
    return std::any_of(requests.begin(), requests.end(),
                       [](const WorldRequest& r) { return r.sent >= 1000000; });
  }));
  kill(pid, SIGTERM);
  RunEnd end = Wait(pid);
  EXPECT_EQ(end.code, 13) << end.err;
  EXPECT_NE(end.err.find("the next run resumes"), std::string::npos) << end.err;
  EXPECT_TRUE(std::filesystem::exists(RunStateFile()));
  std::vector<std::string> saved = SavedFiles();
  EXPECT_EQ(std::count(saved.begin(), saved.end(), std::string(kBig) + ".~P2S"), 1);
  EXPECT_EQ(Versions(kProductId), std::vector<std::string>{});

  world_.Clear(kBig);
  end = Run();
  ASSERT_EQ(end.code, 0) << end.err;
  // (The dependent may have been cut short too and resume beside it.)
  EXPECT_GE(Count("[INFO] download resumed, task_id=[5793], present=["), 1u);
  EXPECT_EQ(Versions(kProductId), std::vector<std::string>{"2.1.0.15"});
}

}  // namespace
