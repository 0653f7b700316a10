/*
 * Presents a Windows-style registry on SQLite hives: the machine root lives in a fixed file under
 * the sysroot, the user root in the effective user's home. Paths split on backslashes with empty
 * parts dropped, and parts compare with ASCII case folding. For the machine root, every view
 * except k64 places WOW6432Node after a leading Software part. A RegKey holds a shared hive and a
 * key id. Open and Create each connect to the hive anew and walk the path from the root, Open only
 * through existing keys and Create making the missing ones.
 */
#include "platform/registry.h"

#include <vector>

#include "platform/registry_hive.h"
#include "platform/sysroot.h"
#include "platform/users.h"

namespace {

constexpr std::string_view kWowNode = "WOW6432Node";

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z')
      x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z')
      y = static_cast<char>(y - 'A' + 'a');
    if (x != y)
      return false;
  }
  return true;
}

std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    size_t sep = path.find('\\');
    std::string_view part = path.substr(0, sep);
    if (!part.empty())
      parts.push_back(part);
    if (sep == std::string_view::npos)
      break;
    path.remove_prefix(sep + 1);
  }
  return parts;
}

// The path's components as stored, after the view's redirection.
std::vector<std::string_view> ViewParts(RegRoot root, std::string_view path, RegView view) {
  std::vector<std::string_view> parts = SplitPath(path);
  // Software\Vendor under the machine root in a non-k64 view becomes Software\WOW6432Node\Vendor.
  // A path that already names WOW6432Node second is left as is, and the user root is never
  // redirected.
  bool redirect = root == RegRoot::kLocalMachine && view != RegView::k64 && !parts.empty() &&
                  EqualsNoCase(parts[0], "Software") &&
                  !(parts.size() > 1 && EqualsNoCase(parts[1], kWowNode));
  if (redirect)
    parts.insert(parts.begin() + 1, kWowNode);
  return parts;
}

}  // namespace

std::string RegistryHivePath(RegRoot root) {
  if (root == RegRoot::kLocalMachine)
    return UnderSysroot("/var/lib/qel/registry/machine.db");
  // The home text is joined without adding a separator. An empty home gives an empty path, which
  // opens no hive.
  std::string home = EffectiveUserHome();
  if (home.empty())
    return {};
  return home + ".local/share/qel/registry/user.db";
}

std::string MapRegistryView(RegRoot root, std::string_view path, RegView view) {
  std::string out;
  for (std::string_view part : ViewParts(root, path, view)) {
    if (!out.empty())
      out.push_back('\\');
    out.append(part);
  }
  return out;
}

RegKey::RegKey() = default;
RegKey::~RegKey() = default;
RegKey::RegKey(RegKey&&) noexcept = default;
RegKey& RegKey::operator=(RegKey&&) noexcept = default;

void RegKey::Close() {
  hive_.reset();
  id_ = 0;
}

bool RegKey::Open(RegRoot root, std::string_view path, RegView view) {
  Close();
  std::shared_ptr<RegistryHive> hive = RegistryHive::Open(RegistryHivePath(root), false);
  if (!hive)
    return false;
  int64_t id = RegistryHive::kRootId;
  // An empty path has no parts and leaves the key at the root.
  for (std::string_view part : ViewParts(root, path, view)) {
    if (!hive->FindChild(id, part, &id))
      return false;
  }
  // The key is filled in only after every part was found, so a failed Open leaves it closed.
  hive_ = std::move(hive);
  id_ = id;
  return true;
}

bool RegKey::Create(RegRoot root, std::string_view path, RegView view) {
  Close();
  std::shared_ptr<RegistryHive> hive = RegistryHive::Open(RegistryHivePath(root), true);
  if (!hive)
    return false;
  int64_t id = RegistryHive::kRootId;
  for (std::string_view part : ViewParts(root, path, view)) {
    if (!hive->CreateChild(id, part, &id))
      return false;
  }
  hive_ = std::move(hive);
  id_ = id;
  return true;
}

// The index counts names in case-insensitive order; one past the last name gives false.
bool RegKey::EnumSubkey(uint32_t index, std::string* name) const {
  return Valid() && hive_->ChildAt(id_, index, name);
}

bool RegKey::EnumValue(uint32_t index, std::string* name, RegValue* value) const {
  return Valid() && hive_->ValueAt(id_, index, name, value);
}

bool RegKey::ReadValue(std::string_view name, RegValue* value) const {
  return Valid() && hive_->ReadValue(id_, name, value);
}

bool RegKey::ReadString(std::string_view name, std::string* value) const {
  RegValue v;
  // A value of another type gives false and leaves *value untouched.
  if (!ReadValue(name, &v) || v.type != kRegSz)
    return false;
  *value = std::move(v.text);
  return true;
}

bool RegKey::ReadDword(std::string_view name, uint32_t* value) const {
  RegValue v;
  if (!ReadValue(name, &v) || v.type != kRegDword)
    return false;
  *value = v.dword;
  return true;
}

bool RegKey::WriteValue(std::string_view name, const RegValue& value) {
  return Valid() && hive_->WriteValue(id_, name, value);
}

bool RegKey::WriteString(std::string_view name, std::string_view value) {
  RegValue v;
  v.type = kRegSz;
  v.text = value;
  return WriteValue(name, v);
}

bool RegKey::WriteDword(std::string_view name, uint32_t value) {
  RegValue v;
  v.type = kRegDword;
  v.dword = value;
  return WriteValue(name, v);
}

bool RegKey::DeleteValue(std::string_view name) {
  return Valid() && hive_->DeleteValue(id_, name);
}

bool RegKey::DeleteSubtree(std::string_view subkey) {
  if (!Valid())
    return false;
  int64_t id = id_;
  for (std::string_view part : SplitPath(subkey)) {
    if (!hive_->FindChild(id, part, &id))
      return false;
  }
  // An empty subkey resolves to this key itself and is refused, so only descendants can be
  // deleted.
  return id != id_ && hive_->DeleteTree(id);
}

bool DeleteRegKey(RegRoot root, std::string_view path, RegView view) {
  RegKey base;
  // Opens the view's root with an empty path and deletes through the mapped path, which already
  // carries any WOW6432Node part; the hive file must already exist.
  if (!base.Open(root, "", view))
    return false;
  return base.DeleteSubtree(MapRegistryView(root, path, view));
}
