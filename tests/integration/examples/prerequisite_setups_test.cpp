// The prerequisite runtime's setup with the runtime checker, and the
// companion's setup, in a machine sandbox.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "foundation/json_object.h"
#include "machine/installed_products.h"
#include "platform/registry.h"
#include "run_program.h"
#include "support/sysroot.h"

namespace {

// Runs the prerequisite runtime's setup and the companion's setup inside a sysroot sandbox, then
// checks what each leaves behind: files in the product folder, entries in the installed-products
// record, registry values and the companion's setup.log. The runtime test alternates checker runs
// with setup, file removal and uninstall, which shows that the checker needs both the registry
// keys and the installed file. The gtest fixture builds box_ and products_ anew for each test.
constexpr int kRuntime = 9876;
// Equals the /PID= value passed to the companion's setup, so the installed-products lookup finds
// the version under this id.
constexpr int kCompanion = 10819;

class PrerequisiteSetups : public ::testing::Test {
 protected:
  // RunProgram needs argv[0] as a full path, so the program's built path goes in front; args is
  // taken by value, so the caller's vector stays unchanged.
  ProgramEnd RunSetup(const std::string& program, std::vector<std::string> args) const {
    args.insert(args.begin(), BinPath(program));
    return RunProgram(args);
  }
  // The checker as the installer runs it: a copy with its configuration
  // beside it.
  int Check() const {
    // The copy is overwritten on every call, so each check runs the current checker and config.
    // code() reads the status as a signed byte, so an exit status of 255 becomes -1.
    std::string checker = box_.Path("/tmp/NFWCHK.exe");
    std::filesystem::copy_file(BinPath("runtime-check"), checker,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(QEL_CHECKER_CONFIG, checker + ".config",
                               std::filesystem::copy_options::overwrite_existing);
    return RunProgram({checker}).code();
  }
  // Returns the DWORD "Install" under the given NDP subkey in one registry view, or 0 when the key
  // or value cannot be read, so a missing value and a zero both read as 0.
  static uint32_t Install(const std::string& key, RegView view) {
    RegKey k;
    uint32_t value = 0;
    if (!k.Open(RegRoot::kLocalMachine, "Software\\Microsoft\\NET Framework Setup\\NDP\\" + key,
                view) ||
        !k.ReadDword("Install", &value))
      return 0;
    return value;
  }
  std::string Record(const std::string& product) const {
    // The companion's setup.log holds one JSON object per line, one per setup run, in run order.
    return ReadFile(box_.Path("/var/lib/" + product + "/setup.log"));
  }

  SysrootSandbox box_;
  InstalledProducts products_{"Halvern"};
};

TEST_F(PrerequisiteSetups, TheRuntimeRegistersWhatTheCheckerLooksFor) {
  // Before any setup the checker must report the runtime as missing.
  EXPECT_EQ(Check(), -1);
  ProgramEnd end = RunSetup("runtime-setup", {"/VERYSILENT", "/NOPAGE"});
  ASSERT_EQ(end.code(), 0) << end.err;
  std::string folder = box_.Path("/opt/Halvern/VantorixRuntime/");
  // The record keeps "4.8.4084.0", while the registry's Version string below is "4.8.04084"; each
  // form is checked where it is stored.
  EXPECT_EQ(ReadFile(folder + "VantorixRuntime"), ReadFile(BinPath("VantorixRuntime")));
  EXPECT_EQ(products_.GetAllProductInstalledVersions(kRuntime),
            std::vector<std::string>{"4.8.4084.0"});
  // Both the 32- and 64-bit registry views must carry both keys.
  for (RegView view : {RegView::k32, RegView::k64}) {
    EXPECT_EQ(Install("v4\\Full", view), 1u);
    EXPECT_EQ(Install("v2.0.50727", view), 1u);
  }
  RegKey full;
  std::string version;
  ASSERT_TRUE(
      full.Open(RegRoot::kLocalMachine, "Software\\Microsoft\\NET Framework Setup\\NDP\\v4\\Full"));
  ASSERT_TRUE(full.ReadString("Version", &version));
  EXPECT_EQ(version, "4.8.04084");
  EXPECT_EQ(Check(), 0);

  // Without its files the runtime is not there, whatever the registry says.
  std::filesystem::remove(folder + "VantorixRuntime");
  // The registry keys are still set here; the failure comes only from the missing file, and a
  // plain silent rerun restores it.
  EXPECT_EQ(Check(), -1);
  ASSERT_EQ(RunSetup("runtime-setup", {"/VERYSILENT"}).code(), 0);
  EXPECT_EQ(Check(), 0);

  // Its uninstaller takes the keys away again.
  ASSERT_EQ(RunProgram({folder + "uninstall", "/UNINSTALL"}).code(), 0);
  // Only the 32-bit view is checked after uninstall.
  EXPECT_EQ(Install("v4\\Full", RegView::k32), 0u);
  EXPECT_EQ(Check(), -1);
}

TEST_F(PrerequisiteSetups, TheCompanionRecordsItsHostInformationAndHonoursNotRun) {
  std::string info = box_.Path("/tmp/host info.txt");
  // The file's path has a blank in it, so the setup must take /HOSTINFOPATH's whole value as one
  // path.
  WriteFile(info, "{\"product_id\":\"5793\",\"selectlang\":\"Bahasa Indonesia\"}");
  ProgramEnd end = RunSetup("lumo-setup", {"/VERYSILENT", "/NOPAGE", "/LANG=en", "/PID=10819",
                                           "/NOTRUN", "/HOSTINFOPATH=" + info});
  ASSERT_EQ(end.code(), 0) << end.err;
  EXPECT_EQ(products_.GetAllProductInstalledVersions(kCompanion),
            std::vector<std::string>{"3.2.0.8"});
  EXPECT_TRUE(IsLumoCenterInstalled());
  std::string record = Record("lumocenter");
  // The first line is the first run's record.
  CJsonObject json(record.substr(0, record.find('\n')));
  int32_t not_run = 0;
  std::string path, content;
  ASSERT_TRUE(json.GetMember("notrun", not_run)) << record;
  ASSERT_TRUE(json.GetMember("hostinfopath", path));
  ASSERT_TRUE(json.GetMember("hostinfo", content));
  EXPECT_EQ(not_run, 1);
  EXPECT_EQ(path, info);
  EXPECT_EQ(content, ReadFile(info));
  // No starts.log shows that /NOTRUN kept the program from starting.
  EXPECT_FALSE(std::filesystem::exists(box_.Path("/var/lib/lumocenter/starts.log")));

  // Without /NOTRUN it starts its program; a missing file is recorded as such.
  // No display: the program records its start and ends.
  ScopedEnv no_x("DISPLAY", nullptr);
  ScopedEnv no_wayland("WAYLAND_DISPLAY", nullptr);
  // Nothing is written at /tmp/none, so this run must record hostinfoerror.
  end = RunSetup("lumo-setup", {"/VERYSILENT", "/HOSTINFOPATH=" + box_.Path("/tmp/none")});
  ASSERT_EQ(end.code(), 0) << end.err;
  record = Record("lumocenter");
  // The second run's record is the line after the first newline.
  CJsonObject second(record.substr(record.find('\n') + 1));
  std::string error;
  EXPECT_TRUE(second.GetMember("hostinfoerror", error)) << record;
  std::string starts = box_.Path("/var/lib/lumocenter/starts.log");
  // The started program runs on its own after setup returns, so the test polls every 20 ms for at
  // most two minutes.
  auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!std::filesystem::exists(starts) && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(std::filesystem::exists(starts));
}

}  // namespace
