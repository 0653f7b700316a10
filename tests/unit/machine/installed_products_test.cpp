/*
 * Tests InstalledProducts and its free helpers inside a SysrootSandbox, so every registry key they
 * write lands in a throwaway tree. Each test writes records under Software\Acme in the 64-bit or
 * 32-bit view through Register, then builds InstalledProducts for that vendor and asks it about
 * product ids.
 */
#include "machine/installed_products.h"

#include <gtest/gtest.h>

#include "support/sysroot.h"

namespace {

struct Record {
  RegView view;
  const char* subkey;
  uint32_t pid;
  const char* version;
  const char* info;
  const char* date;
  const char* path;
};

void Register(const Record& r) {
  RegKey key;
  ASSERT_TRUE(
      key.Create(RegRoot::kLocalMachine, std::string("Software\\Acme\\") + r.subkey, r.view));
  key.WriteDword("PID", r.pid);
  // PID is always written, as a DWORD. Each string value is written only when it is non-null, so a
  // nullptr field leaves that value absent rather than empty.
  for (auto [name, value] : {std::pair{"Version", r.version},
                             {"InstallInfo", r.info},
                             {"InstallDate", r.date},
                             {"InstallPath", r.path}}) {
    if (value)
      key.WriteString(name, value);
  }
}

TEST(InstalledProducts, InstalledMeansAMatchingRecordWithInstallInfoOrDate) {
  SysrootSandbox box;
  // Draft shares PID 100 but has neither InstallInfo nor InstallDate, so it does not count as
  // installed. Other has both values but PID 300. Real has an empty InstallInfo and a date, and it
  // is the record that answers for 100.
  Register({RegView::k64, "Draft", 100, "1.0.0.1", nullptr, nullptr, "/opt/draft/"});
  Register({RegView::k32, "Other", 300, "9.9.9.9", "x", "x", "/opt/other/"});
  Register({RegView::k32, "Real", 100, "2.0.1.5", "", "20260101", "/opt/Acme/Real/"});
  InstalledProducts products("Acme");
  EXPECT_TRUE(products.IsProductInstalled(100));
  EXPECT_EQ(products.GetInstalledVersion(100), "2.0.1.5");
  EXPECT_EQ(products.GetInstalledPath(100), "/opt/Acme/Real/");
  EXPECT_EQ(products.GetInstalledName(100), "");  // installed, value missing
  EXPECT_FALSE(products.IsProductInstalled(200));
  EXPECT_EQ(products.GetInstalledVersion(200), "");
  // The uninstalled draft still has its version listed.
  EXPECT_EQ(products.GetAllProductInstalledVersions(100),
            (std::vector<std::string>{"1.0.0.1", "2.0.1.5"}));
}

TEST(InstalledProducts, SixtyFourBitViewFirstAndVersionsOnce) {
  SysrootSandbox box;
  // Both views hold the same record. The path comes from the 64-bit one, and the version is listed
  // once although two records carry it.
  Register({RegView::k64, "A", 100, "2.0.1.5", "1", nullptr, "/opt/64/"});
  Register({RegView::k32, "A", 100, "2.0.1.5", "1", nullptr, "/opt/32/"});
  InstalledProducts products("Acme");
  EXPECT_EQ(products.GetInstalledPath(100), "/opt/64/");
  EXPECT_EQ(products.GetAllProductInstalledVersions(100), std::vector<std::string>{"2.0.1.5"});
}

TEST(InstalledProducts, RelatedIdsCountForTheProduct) {
  SysrootSandbox box;
  Register({RegView::k64, "Sibling", 200, "3.0.0.0", "1", nullptr, nullptr});
  std::string asked_sign;
  // The callback gets the asked id and a sign string and returns the ids that count as that
  // product. For 100 it adds 200; for any other id it returns none.
  InstalledProducts related("Acme", [&](int id, const std::string& sign) {
    asked_sign = sign;
    return id == 100 ? std::vector<int>{100, 200} : std::vector<int>{};
  });
  EXPECT_TRUE(related.IsProductInstalled(100));
  EXPECT_EQ(asked_sign.size(), 39u);
  // Without the callback only Sibling exists, under PID 200, so 100 is not installed.
  EXPECT_FALSE(InstalledProducts("Acme").IsProductInstalled(100));
  EXPECT_TRUE(related.IsProductInstalled(200));  // no related ids: itself
}

TEST(InstalledProducts, UninstallEntriesAndVersionMatching) {
  SysrootSandbox box;
  for (auto [path, view, pid, version] :
       {std::tuple{"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\P32",
                   RegView::k32, "42", "1.32"},
        {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\P64", RegView::k64, "43",
         "1.64"}}) {
    RegKey key;
    ASSERT_TRUE(key.Create(RegRoot::kLocalMachine, path, view));
    key.WriteString("PID", pid);
    key.WriteString("Version", version);
  }
  EXPECT_EQ(FindUninstallVersion("42"), "1.32");
  EXPECT_EQ(FindUninstallVersion("43"), "1.64");
  // A PID is matched whole: "4" is not taken as a prefix of 42 or 43.
  EXPECT_EQ(FindUninstallVersion("4"), "");
  EXPECT_TRUE(VersionMatches("2.0.1.5", "2.0.1"));
  EXPECT_FALSE(VersionMatches("2.0.1.5", "2.0.2"));
}

// The 64-bit InstallName names a missing file and the 32-bit one a real file, so the real one
// wins. Once both are missing, the 32-bit value is still returned, but the companion no longer
// counts as installed.
TEST(InstalledProducts, CompanionPathPrefersAnExistingFile) {
  SysrootSandbox box;
  EXPECT_EQ(GetLumoCenterPath(), "");
  EXPECT_FALSE(IsLumoCenterInstalled());
  std::string exe = box.Path("/opt/lumo/lumo");
  std::filesystem::create_directories(box.Path("/opt/lumo"));
  WriteFile(exe, "#!/bin/sh\n");
  RegKey k64, k32;
  ASSERT_TRUE(
      k64.Create(RegRoot::kLocalMachine, "Software\\Halvern\\Halvern Lumo Center", RegView::k64));
  ASSERT_TRUE(
      k32.Create(RegRoot::kLocalMachine, "Software\\Halvern\\Halvern Lumo Center", RegView::k32));
  k64.WriteString("InstallName", "/missing/lumo");
  k32.WriteString("InstallName", exe);
  EXPECT_EQ(GetLumoCenterPath(), exe);
  EXPECT_TRUE(IsLumoCenterInstalled());
  k32.WriteString("InstallName", "/also/missing");
  EXPECT_EQ(GetLumoCenterPath(), "/also/missing");
  EXPECT_FALSE(IsLumoCenterInstalled());
}

// A lookup that finds nothing still leaves the companion key in both views, with no InstallName in
// either.
TEST(InstalledProducts, CompanionKeyIsCreatedWhenMissing) {
  SysrootSandbox box;
  EXPECT_EQ(GetLumoCenterPath(), "");
  for (RegView view : {RegView::k64, RegView::k32}) {
    RegKey key;
    std::string name = "<none>";
    EXPECT_TRUE(key.Open(RegRoot::kLocalMachine, "Software\\Halvern\\Halvern Lumo Center", view));
    EXPECT_FALSE(key.ReadString("InstallName", &name));
  }
}

}  // namespace
