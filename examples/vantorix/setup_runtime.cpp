/*
 * Writes and deletes the registry keys the runtime check looks for, in the 32-bit and then the
 * 64-bit view. For each view, RegisterRuntime writes the v4\Full setup key with a version derived
 * from the package version, the v2 key with a fixed version, and the framework key's InstallRoot
 * plus the policy key. The first failure stops it. UnregisterRuntime deletes the same three top
 * keys in each view and ignores the results.
 */
#include "setup_runtime.h"

#include <cstdio>

#include "machine/system_info.h"
#include "platform/registry.h"

namespace {

// The trailing backslash lets kSetupKey + path name the subkey directly.
constexpr const char* kSetupKey = "Software\\Microsoft\\NET Framework Setup\\NDP\\";
constexpr const char* kFrameworkKey = "SOFTWARE\\Microsoft\\.NETFramework";
constexpr const char* kV4 = "v4";
constexpr const char* kV2 = "v2.0.50727";
constexpr RegView kViews[] = {RegView::k32, RegView::k64};

bool WriteSetupKey(RegView view, const std::string& path, const std::string& version) {
  RegKey key;
  return key.Create(RegRoot::kLocalMachine, kSetupKey + path, view) &&
         key.WriteDword("Install", 1) && key.WriteString("Version", version);
}

bool WriteFramework(RegView view, const std::string& folder) {
  RegKey framework;
  RegKey policy;
  return framework.Create(RegRoot::kLocalMachine, kFrameworkKey, view) &&
         framework.WriteString("InstallRoot", folder) &&
         policy.Create(RegRoot::kLocalMachine, std::string(kFrameworkKey) + "\\policy\\v2.0",
                       view) &&
         policy.WriteString("50727", "50727-50727");
}

}  // namespace

// "4.8.4084.0" parses to 4, 8, 4084, 0 and prints "4.8.04084": %05d pads the third part to five
// digits, and the fourth part is dropped. The 48 bytes hold three ints with room to spare.
std::string RuntimeVersionText(const std::string& package_version) {
  std::array<int, 4> parts = ParseVersion(package_version);
  char text[48];
  snprintf(text, sizeof(text), "%d.%d.%05d", parts[0], parts[1], parts[2]);
  return text;
}

bool RegisterRuntime(const std::string& folder, const std::string& package_version) {
  // A failure in the 32-bit view returns before the 64-bit view is written, and keys already
  // written in that view stay in place.
  for (RegView view : kViews) {
    bool ok =
        WriteSetupKey(view, std::string(kV4) + "\\Full", RuntimeVersionText(package_version)) &&
        WriteSetupKey(view, kV2, "2.0.50727.4927") && WriteFramework(view, folder);
    if (!ok)
      return false;
  }
  return true;
}

void UnregisterRuntime() {
  for (RegView view : kViews) {
    // The v4 key is deleted here rather than the v4\Full key that registration wrote.
    DeleteRegKey(RegRoot::kLocalMachine, std::string(kSetupKey) + kV4, view);
    DeleteRegKey(RegRoot::kLocalMachine, std::string(kSetupKey) + kV2, view);
    DeleteRegKey(RegRoot::kLocalMachine, kFrameworkKey, view);
  }
}
