/*
 * Tests how PrepareDown builds the package list from the local configuration and the server's
 * runtime values. It covers the main package's architecture, address and digests, the dependent
 * packages, fork dependents, the save folder and a resumed temporary file. It also covers
 * CheckInstallSpace, UpdateInstallerStorageFolder and DeleteInstalledPackages. PackageBuildTest
 * gives runtime_ a 32-bit server package of size 4096 and version 2.1.0, and Product finds the
 * product-type package in the latest manager.
 */
#include <gtest/gtest.h>

#include "orchestrator_fixture.h"

namespace {

class PackageBuildTest : public OrchestratorTest {
 protected:
  PackageBuildTest() {
    runtime_.download_url = "https://srv.example/x86/setup.bin";
    runtime_.md5 = "m32";
    runtime_.history_md5_32 = "h32";
    runtime_.filesize = "4096";
    runtime_.version = "2.1.0";
  }
  // Looks only in mgr_, the manager Make built last, and gives nullptr when it has no product
  // package.
  const PackageTask* Product() {
    for (const PackageTask& t : mgr_->packages()) {
      if (t.type == PT_PRODUCT)
        return &t;
    }
    return nullptr;
  }
  // A dependent with both 32-bit and 64-bit digests and a size of 77; only its x64 address varies
  // between tests.
  static DependentItem Dependent(const char* id, const char* x64_url) {
    DependentItem item = OrchestratorTest::Dependent(id);
    item.Url_Downx64 = x64_url;
    item.md5 = "d32";
    item.history_md5_32 = "";
    item.md5_64 = "d64";
    item.history_md5_64 = "dh64";
    item.filesize = "77";
    return item;
  }
};

// The bits follow the machine flags, but everything stays 32-bit when any dependent lacks an x64
// address. md5List joins the main digest and the history digest of the chosen build. A 64-bit run
// that ends on an x86 address also accepts the 64-bit history digest, as in m32,h32,h64.
TEST_F(PackageBuildTest, ArchitectureAndAddressOfTheMainPackage) {
  struct Case {
    MachineArch arch;
    const char* local_x64;
    const char* only_local_x64;
    const char* server_x64;
    const char* server_arm64;
    const char* dependent_x64;
    const char* server_x86;
    const char* only_local_x86;
    const char* bits;
    const char* url;
    const char* md5;
  } cases[] = {
      // 32-bit system: the server's x86 package, its size known.
      {{false, false},
       "",
       "",
       "https://s/x64.bin",
       "",
       "https://s/d64",
       "https://s/x86.bin",
       "",
       "32",
       "https://s/x86.bin",
       "m32,h32"},
      // The local x86 address when told so, even with a server address.
      {{false, false},
       "",
       "",
       "",
       "",
       "",
       "https://s/x86.bin",
       "1",
       "32",
       "https://local.example/x86/setup.bin",
       "m32,h32"},
      {{true, false},
       "",
       "",
       "https://s/x64.bin",
       "",
       "https://s/d64",
       "https://s/x86.bin",
       "",
       "64",
       "https://s/x64.bin",
       "m64,h64"},
      // A dependent without an x64 address makes every package 32-bit.
      {{true, false},
       "",
       "",
       "https://s/x64.bin",
       "",
       "",
       "https://s/x86.bin",
       "",
       "32",
       "https://s/x86.bin",
       "m32,h32"},
      {{true, true},
       "",
       "",
       "",
       "https://s/arm.bin",
       "https://s/d64",
       "https://s/x86.bin",
       "",
       "64",
       "https://s/arm.bin",
       "ma,ha"},
      {{true, true},
       "",
       "",
       "https://s/x64.bin",
       "",
       "https://s/d64",
       "https://s/x86.bin",
       "",
       "64",
       "https://s/x64.bin",
       "m64,h64"},
      // No x64 address in the end: the server's x86, then the local x86
      // address, accepting the x86 digests.
      {{true, false},
       "",
       "1",
       "https://s/x64.bin",
       "",
       "https://s/d64",
       "https://s/x86.bin",
       "",
       "64",
       "https://s/x86.bin",
       "m32,h32,h64"},
      {{true, false},
       "",
       "1",
       "https://s/x64.bin",
       "",
       "https://s/d64",
       "",
       "",
       "64",
       "https://local.example/x86/setup.bin",
       "m32,h32,h64"},
  };
  // Each case rebuilds the manager from these members, replacing the previous case's values.
  for (const Case& c : cases) {
    arch_ = c.arch;
    config_.Downurl.OnlyUseLocalUrl = c.only_local_x86;
    config_.Downurl_x64 = {c.only_local_x64, c.local_x64};
    runtime_.download_url = c.server_x86;
    runtime_.download_url_x64 = c.server_x64;
    runtime_.download_url_arm64 = c.server_arm64;
    runtime_.md5_64 = "m64";
    runtime_.history_md5_64 = "h64";
    runtime_.md5_arm64 = "ma";
    runtime_.history_md5_arm64 = "ha";
    config_.dependents = {Dependent("300", c.dependent_x64)};
    Make().PrepareDown();
    SCOPED_TRACE(c.url);
    EXPECT_EQ(telemetry_.Property("downpackagebits"), c.bits);
    ASSERT_NE(Product(), nullptr);
    EXPECT_EQ(Product()->url, c.url);
    EXPECT_EQ(Product()->md5List, c.md5);
    // Only a 32-bit choice takes the server size of 4096; a 64-bit one, even on an x86 address,
    // has 0.
    EXPECT_EQ(Product()->expectedSize, std::string(c.bits) == "32" ? 4096 : 0);
    EXPECT_EQ(Product()->targetVersion, "2.1.0");
    // The last remote size query is for the chosen address.
    EXPECT_EQ(size_queries_.back(), c.url);
    const PackageTask& dep = mgr_->packages().back();
    // The dependent follows the product's bits: its own 32-bit server address, or the case's x64
    // address.
    EXPECT_EQ(dep.url,
              std::string(c.bits) == "32" ? "https://srv.example/300/x86.bin" : c.dependent_x64);
  }
}

// With both server digests empty, the product's list is only the separator ",". The dependents
// follow the product in configuration order. ForceInstall "false" clears mustInstall, and a
// history digest is appended only when present. The dependent named by StartupProduct becomes the
// startup package in place of the product and shares its save folder.
TEST_F(PackageBuildTest, DigestListsAndDependentFields) {
  runtime_.md5 = "";
  runtime_.history_md5_32 = "";
  arch_ = {false, false};
  DependentItem forced = Dependent("300", "");
  DependentItem optional = Dependent("301", "");
  optional.ForceInstall = "false";
  optional.history_md5_32 = "dh32";
  config_.StartupProduct = "301";
  config_.dependents = {forced, optional};
  QelMgr& mgr = Make();
  mgr.PrepareDown();
  ASSERT_EQ(mgr.packages().size(), 3u);
  EXPECT_EQ(Product()->md5List, ",");
  EXPECT_FALSE(Product()->isStartupProduct);
  const PackageTask& a = mgr.packages()[1];
  const PackageTask& b = mgr.packages()[2];
  EXPECT_EQ(a.md5List, "d32");
  EXPECT_TRUE(a.mustInstall);
  EXPECT_EQ(a.expectedSize, 77);
  EXPECT_EQ(a.type, PT_DEPENDENT);
  EXPECT_EQ(b.md5List, "d32,dh32");
  EXPECT_FALSE(b.mustInstall);
  EXPECT_TRUE(b.isStartupProduct);
  EXPECT_EQ(b.saveFolder, Product()->saveFolder);
  EXPECT_EQ(telemetry_.Property("startupproduct"), "301");
}

// A dependent with ForkInstall "1" is left out of a normal run but is the only package in fork
// mode. has_fork_dependents is true in both modes, and the main package's size is still asked.
TEST_F(PackageBuildTest, ForkDependentsAndTheInstalledCompanion) {
  arch_ = {false, false};
  DependentItem fork = Dependent("300", "");
  fork.ForkInstall = "1";
  DependentItem lumo = Dependent("10819", "");
  config_.dependents = {fork, lumo, Dependent("302", "")};
  sizes_[runtime_.download_url] = 4096;
  for (bool fork_mode : {false, true}) {
    fork_mode_ = fork_mode;
    QelMgr& mgr = Make();
    mgr.PrepareDown();
    std::vector<int> ids;
    for (const PackageTask& t : mgr.packages())
      ids.push_back(t.productId);
    EXPECT_TRUE(mgr.has_fork_dependents());
    EXPECT_EQ(mgr.remote_package_size(), 4096);  // asked in both modes
    std::vector<int> expected = {5793, 10819, 302};
    if (fork_mode)
      expected = {300};
    EXPECT_EQ(ids, expected);
  }
  // The companion is installed: its item is skipped.
  std::string exe = box_.Path("/lumo");
  WriteFile(exe, "x");
  // An InstallName pointing to an existing file marks the companion as installed, so item 10819 is
  // not added.
  RegKey key;
  ASSERT_TRUE(
      key.Create(RegRoot::kLocalMachine, "Software\\Halvern\\Halvern Lumo Center", RegView::k64));
  key.WriteString("InstallName", exe);
  fork_mode_ = false;
  QelMgr& mgr = Make();
  mgr.PrepareDown();
  EXPECT_EQ(mgr.packages().size(), 2u);
  EXPECT_EQ(mgr.FindPackage(10819), nullptr);
  EXPECT_TRUE(log_.Contains("[INFO] already install lumo."));
}

TEST_F(PackageBuildTest, SaveFolderChoice) {
  arch_ = {false, false};
  // Free space is 10, 50 and 20 GiB, so d, at index 1, has the most.
  volumes_.disks[0].free = int64_t{10} << 30;
  volumes_.disks[1].free = int64_t{50} << 30;
  volumes_.disks[2].free = int64_t{20} << 30;
  std::string d_download = Root(1) + "Acme/Download/";
  std::string e_download = Root(2) + "Acme/Download/";
  // Unknown size: the disk with most free space, no space check.
  {
    // Starting on e lets a move to d be seen.
    config_.ConfigFolder = e_download;
    QelMgr& mgr = Make();
    mgr.PrepareDown();
    EXPECT_EQ(mgr.config().ConfigFolder, d_download);
    EXPECT_EQ(Product()->saveFolder, d_download);
    EXPECT_TRUE(log_.Contains("[INFO] save the package on the max free disk."));
  }
  // A known size that does not fit moves the folder to the disk with most
  // space; the .NET package goes along.
  {
    // 30 GiB is more than the 20 GiB free on e, so the folder moves to d.
    sizes_[runtime_.download_url] = int64_t{30} << 30;
    config_.ConfigFolder = e_download;
    config_.Dotnetminver = "4.0";
    config_.Dotneturl = "https://local/ndp.exe";
    // A missing .NET version makes the manager add a .NET package, whose folder must move with the
    // others.
    dotnet_missing_ = true;
    QelMgr& mgr = Make();
    mgr.PrepareDown();
    EXPECT_EQ(mgr.config().ConfigFolder, d_download);
    for (const PackageTask& t : mgr.packages())
      EXPECT_EQ(t.saveFolder, d_download);
    EXPECT_TRUE(log_.Contains("[WARN] update save folder, dir=[" + e_download + "]"));
  }
  // "2" with a read-only system disk falls back to the default rule.
  {
    // With rule "2" and the system disk read-only, the default rule runs and the folder still ends
    // on d.
    config_.InstallerStorageDirectory = "2";
    volumes_.read_only = {Root(0)};
    sizes_[runtime_.download_url] = 100;
    config_.ConfigFolder = e_download;
    QelMgr& mgr = Make();
    mgr.PrepareDown();
    EXPECT_EQ(mgr.config().ConfigFolder, d_download);
    EXPECT_TRUE(log_.Contains("[WARN] InstallerStorageDict=2: fallback to default."));
  }
}

// A temporary file named in the saved run state is kept, and the folder with it, only under three
// conditions. The run must be resumed (status "1"), the file must be a regular file with this
// package's name, and its size must reach the remote size of 1000. A smaller file with the right
// name is deleted. Other names, links and runs that are not resumed leave the file in place but
// let the folder move.
TEST_F(PackageBuildTest, ResumedTempFileKeptOnlyWhenItIsThisPackagesOwn) {
  arch_ = {false, false};
  std::string folder = config_.ConfigFolder;  // on disk d
  std::string temp = folder + "setup.bin.~P2S";
  sizes_[runtime_.download_url] = 1000;
  volumes_.disks[1].free = 10;  // the space check would move the folder
  enum Kind { kLarge, kSmall, kOtherName, kLink, kNotResumed };
  struct Case {
    Kind kind;
    bool folder_kept;
    bool file_left;
  } cases[] = {
      {kLarge, true, true}, {kSmall, false, false},     {kOtherName, false, true},
      {kLink, false, true}, {kNotResumed, false, true},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(temp);
    std::string named = temp;
    if (c.kind == kOtherName) {
      named = folder + "other.bin.~P2S";
      WriteFile(named, std::string(2000, 'x'));
    } else if (c.kind == kLink) {
      WriteFile(box_.Path("/big"), std::string(2000, 'x'));
      std::filesystem::create_symlink(box_.Path("/big"), temp);
    } else {
      WriteFile(temp, std::string(c.kind == kSmall ? 999 : 1000, 'x'));
    }
    std::string state = box_.Path("/state.xml");
    RunState written;
    // The state is written through a separate RunState and then read back into run_state_ from the
    // file.
    written.Configure(state, false);
    written.status = c.kind == kNotResumed ? "0" : "1";
    written.tmp_package_path = named;
    written.WriteRunConfig();
    run_state_ = RunState();
    run_state_.Configure(state, false);
    run_state_.ReadRunConfig();
    config_.ConfigFolder = folder;
    QelMgr& mgr = Make();
    mgr.PrepareDown();
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(mgr.config().ConfigFolder == folder, c.folder_kept);
    // symlink_status looks at a link itself, so a link left in place counts even if its target
    // were gone.
    EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(named)), c.file_left);
    if (c.kind == kLink) {
      EXPECT_TRUE(std::filesystem::exists(box_.Path("/big")));
    }
    std::filesystem::remove(named);
  }
}

// For a 100-byte package kept on d, the thresholds are: 500 bytes to install on d, 400 to install
// on e, and 100 on e without the install.
TEST_F(PackageBuildTest, InstallSpaceCountsThePackageFiveTimesOnItsOwnDisk) {
  sizes_[runtime_.download_url] = 100;
  arch_ = {false, false};
  QelMgr& mgr = Make();
  mgr.PrepareDown();
  ASSERT_EQ(mgr.config().ConfigFolder, Root(1) + "Acme/Download/");
  struct Case {
    int disk;
    int64_t free;
    bool with_install;
    bool ok;
  } cases[] = {
      {1, 499, true, false}, {1, 500, true, true},  {2, 400, true, true},
      {2, 399, true, false}, {2, 100, false, true}, {2, 99, false, false},
  };
  for (const Case& c : cases) {
    volumes_.disks[c.disk].free = c.free;
    EXPECT_EQ(mgr.CheckInstallSpace(Root(c.disk) + "Apps/", c.with_install), c.ok)
        << c.disk << " " << c.free;
  }
}

// Rule "3" moves the download folder onto the install path's volume once run_state_ has an install
// path. It creates the folder and updates the packages' save folders. Repeating the call changes
// nothing, and a path on no known volume leaves the folder as it is.
TEST_F(PackageBuildTest, StorageFollowsTheInstallFolderWhenTold) {
  arch_ = {false, false};
  config_.InstallerStorageDirectory = "3";
  QelMgr& mgr = Make();
  mgr.packages().push_back(Package(1, PT_PRODUCT, config_.ConfigFolder));
  mgr.UpdateInstallerStorageFolder();
  EXPECT_TRUE(log_.Contains("[WARN] UpdateInstallerStorageFolder: install path empty, skip."));
  run_state_.install_path = Root(2) + "Apps/";
  mgr.UpdateInstallerStorageFolder();
  std::string e_download = Root(2) + "Acme/Download/";
  EXPECT_EQ(mgr.config().ConfigFolder, e_download);
  EXPECT_EQ(mgr.packages()[0].saveFolder, e_download);
  EXPECT_TRUE(std::filesystem::is_directory(e_download));
  mgr.UpdateInstallerStorageFolder();
  EXPECT_TRUE(
      log_.Contains("[INFO] UpdateInstallerStorageFolder: folder unchanged=[" + e_download + "]."));
  run_state_.install_path = "/nowhere/at/all/";
  mgr.UpdateInstallerStorageFolder();
  EXPECT_EQ(mgr.config().ConfigFolder, e_download);
}

// Only packages marked done lose their files. Package 2 failed and keeps its file, and package 3's
// file is already gone, so nothing is logged for it.
TEST_F(PackageBuildTest, DeleteInstalledPackagesLeavesTheOthers) {
  QelMgr& mgr = Make();
  std::string folder = config_.ConfigFolder;
  for (int id : {1, 2, 3}) {
    PackageTask t = Package(id, PT_DEPENDENT, folder);
    t.packagePath = folder + std::to_string(id) + ".bin";
    WriteFile(t.packagePath, "x");
    t.installStatus = id == 2 ? kStateFailed : kStateDone;
    mgr.packages().push_back(t);
  }
  std::filesystem::remove(folder + "3.bin");
  mgr.DeleteInstalledPackages();
  EXPECT_FALSE(std::filesystem::exists(folder + "1.bin"));
  EXPECT_TRUE(std::filesystem::exists(folder + "2.bin"));
  EXPECT_TRUE(log_.Contains("[INFO] Deleted package successfully: pid=[1], type=[1], path=[" +
                            folder + "1.bin]"));
  EXPECT_FALSE(log_.Contains("pid=[3]"));
  EXPECT_TRUE(log_.Contains("[INFO] DeleteInstalledPackages: cleanup completed."));
}

}  // namespace
