/*
 * Answers whether a product is installed, and which versions it has, by scanning the per-product
 * subkeys under Software\<brand> in the 64-bit registry view and then the 32-bit one. SearchIds
 * first widens a product id to its related ids through the injected lookup, which is asked with
 * the client sign. ForEachMatch then walks the subkeys whose DWORD PID is in that list and hands
 * each one to a visitor that can stop the walk. FindInView stops at the first record carrying an
 * install mark, while CollectVersions visits them all. The free functions read the uninstall
 * entries and a fixed companion key directly.
 */
#include "machine/installed_products.h"

#include <algorithm>

#include "foundation/log.h"
#include "machine/client_sign.h"
#include "platform/file_system.h"

namespace {

constexpr size_t kMaxSubkeyName = 260;
constexpr size_t kMaxMarkLength = 255;

const char* ViewName(RegView view) {
  return view == RegView::k64 ? "64bit" : "32bit";
}

// Only the emptiness of the result is tested here, so a failed read and an empty string count
// alike.
std::string ReadMark(const RegKey& key, const char* name) {
  std::string value;
  if (!key.ReadString(name, &value))
    return {};
  return value.substr(0, kMaxMarkLength);
}

// Visits the subkeys of Software\<brand> whose PID is one of `ids`.
template <typename Visit>
void ForEachMatch(RegRoot root,
                  RegView view,
                  const std::string& brand,
                  const std::vector<int>& ids,
                  Visit visit) {
  RegKey base;
  if (!base.Open(root, "Software\\" + brand, view))
    return;
  std::string name;
  // Subkeys are visited by index until enumeration fails; a subkey that cannot be opened or has no
  // DWORD PID is skipped, not fatal.
  for (uint32_t i = 0; base.EnumSubkey(i, &name); ++i) {
    if (name.size() > kMaxSubkeyName)
      continue;
    RegKey sub;
    uint32_t pid = 0;
    if (!sub.Open(root, "Software\\" + brand + "\\" + name, view) || !sub.ReadDword("PID", &pid))
      continue;
    if (std::find(ids.begin(), ids.end(), static_cast<int>(pid)) == ids.end())
      continue;
    // A visitor returning false ends the whole walk, not just this subkey.
    if (!visit(name, sub))
      return;
  }
}

}  // namespace

InstalledProducts::InstalledProducts(std::string brand, RelatedIdsLookup related)
    : brand_(std::move(brand)), related_(std::move(related)) {}

std::vector<int> InstalledProducts::SearchIds(int product_id) const {
  std::vector<int> ids;
  // A non-empty answer replaces the list, so product_id itself is searched only if the lookup
  // returns it. Each search asks for the client sign again, which may create registry keys and a
  // new sign.
  if (related_)
    ids = related_(product_id, GetClientSign(brand_));
  if (ids.empty())
    ids.push_back(product_id);
  return ids;
}

bool InstalledProducts::FindInView(RegRoot root,
                                   RegView view,
                                   const std::vector<int>& ids,
                                   const std::string& value_name,
                                   std::string* out) const {
  bool found = false;
  ForEachMatch(root, view, brand_, ids, [&](const std::string& name, const RegKey& sub) {
    uint32_t pid = 0;
    sub.ReadDword("PID", &pid);
    LOG_INFO("[INFO] GetProductInstalledWithKeyEx, found matched pid=[%d], subkey=[%s], view=[%s].",
             static_cast<int>(pid), name.c_str(), ViewName(view));
    // A record with neither InstallInfo nor InstallDate is passed over and the walk continues;
    // either mark alone makes it count as installed.
    if (ReadMark(sub, "InstallInfo").empty() && ReadMark(sub, "InstallDate").empty())
      return true;
    std::string value;
    // An empty or missing value still counts as found, and `out` then keeps whatever it held
    // before.
    if (sub.ReadString(value_name, &value) && !value.empty())
      *out = value;
    found = true;
    return false;
  });
  return found;
}

bool InstalledProducts::GetProductInstalledWithKey(RegRoot root,
                                                   int product_id,
                                                   const std::string& value_name,
                                                   std::string* out) const {
  std::vector<int> ids = SearchIds(product_id);
  LOG_INFO("[INFO] GetProductInstalledWithKey, try 64-bit registry view first, product_id=[%d]",
           product_id);
  // A match in the 64-bit view ends the search, so the 32-bit view is used only when no 64-bit
  // record counts as installed.
  if (FindInView(root, RegView::k64, ids, value_name, out)) {
    LOG_INFO("[INFO] GetProductInstalledWithKey, found in 64-bit view, product_id=[%d]",
             product_id);
    return true;
  }
  LOG_INFO("[INFO] GetProductInstalledWithKey, try 32-bit registry view, product_id=[%d]",
           product_id);
  if (FindInView(root, RegView::k32, ids, value_name, out)) {
    LOG_INFO("[INFO] GetProductInstalledWithKey, found in 32-bit view, product_id=[%d]",
             product_id);
    return true;
  }
  LOG_WARN("[WARN] GetProductInstalledWithKey, not found in both views, product_id=[%d]",
           product_id);
  return false;
}

bool InstalledProducts::IsProductInstalled(int product_id) const {
  std::string unused;
  // Only the boolean matters; "Version" is read just because a value name is required.
  return GetProductInstalledWithKey(RegRoot::kLocalMachine, product_id, "Version", &unused);
}

std::string InstalledProducts::GetInstalledVersion(int product_id) const {
  std::string value;
  // Empty both when no record is installed and when the installed record has no version.
  GetProductInstalledWithKey(RegRoot::kLocalMachine, product_id, "Version", &value);
  return value;
}

std::string InstalledProducts::GetInstalledName(int product_id) const {
  std::string value;
  GetProductInstalledWithKey(RegRoot::kLocalMachine, product_id, "InstallName", &value);
  return value;
}

std::string InstalledProducts::GetInstalledPath(int product_id) const {
  std::string value;
  GetProductInstalledWithKey(RegRoot::kLocalMachine, product_id, "InstallPath", &value);
  return value;
}

void InstalledProducts::CollectVersions(RegView view,
                                        const std::vector<int>& ids,
                                        std::vector<std::string>* versions) const {
  ForEachMatch(RegRoot::kLocalMachine, view, brand_, ids,
               [&](const std::string& name, const RegKey& sub) {
                 std::string version;
                 if (sub.ReadString("Version", &version) && !version.empty()) {
                   LOG_INFO(
                       "[INFO] CollectProductVersionsEx, found version=[%s] in subkey=[%s], "
                       "view=[%s].",
                       version.c_str(), name.c_str(), ViewName(view));
                   versions->push_back(version);
                 }
                 // Always continues, so every matching record in the view contributes, whether
                 // marked installed or not.
                 return true;
               });
}

std::vector<std::string> InstalledProducts::GetAllProductInstalledVersions(int product_id) const {
  std::vector<int> ids = SearchIds(product_id);
  std::vector<std::string> versions;
  CollectVersions(RegView::k64, ids, &versions);
  CollectVersions(RegView::k32, ids, &versions);
  // Sorting is by text, so "10.0" comes before "9.1"; duplicates from the two views become
  // neighbours here, so unique can remove them.
  std::sort(versions.begin(), versions.end());
  versions.erase(std::unique(versions.begin(), versions.end()), versions.end());
  LOG_INFO("[INFO] GetAllProductInstalledVersions, product_id=[%d], found [%d] unique version(s).",
           product_id, static_cast<int>(versions.size()));
  return versions;
}

std::string FindUninstallVersion(const std::string& product_id) {
  struct Place {
    const char* path;
    RegView view;
  } places[] = {
      {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall", RegView::k64},
      {"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall", RegView::k32},
  };
  for (const Place& place : places) {
    RegKey base;
    if (!base.Open(RegRoot::kLocalMachine, place.path, place.view))
      continue;
    std::string name;
    for (uint32_t i = 0; base.EnumSubkey(i, &name); ++i) {
      RegKey sub;
      std::string pid, version;
      // Here PID is a REG_SZ compared as exact text. The first match returns its Version, which is
      // empty if that read fails, without looking further.
      if (sub.Open(RegRoot::kLocalMachine, std::string(place.path) + "\\" + name, place.view) &&
          sub.ReadString("PID", &pid) && pid == product_id) {
        sub.ReadString("Version", &version);
        return version;
      }
    }
  }
  return {};
}

bool VersionMatches(const std::string& installed, const std::string& target) {
  return installed.find(target) != std::string::npos;
}

std::string GetLumoCenterPath() {
  std::string last;
  for (RegView view : {RegView::k64, RegView::k32}) {
    RegKey key;
    std::string name;
    // A missing key is made on the way, in both views.
    if (key.Create(RegRoot::kLocalMachine, "Software\\Halvern\\Halvern Lumo Center", view) &&
        key.ReadString("InstallName", &name)) {
      // The name is cut to 259 characters before the file test.
      name = name.substr(0, 259);
      if (IsRegularFile(name))
        return name;
    } else {
      name.clear();
    }
    // Remembers this view's name, or empty when the view had none, so after both views fail the
    // 32-bit view's name is returned even though it names no file.
    last = name;
  }
  return last;
}

bool IsLumoCenterInstalled() {
  // Tests the returned path again, so a name kept from the 32-bit view that is not a regular file
  // gives false.
  return IsRegularFile(GetLumoCenterPath());
}
