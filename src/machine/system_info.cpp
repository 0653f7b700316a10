/*
 * Gathers small facts about the system through platform wrappers: the program files folders,
 * whether a folder lies under a system or program files root, version text from an executable's
 * VERSION resource, a local time stamp, the kernel release, and DWORD values under the current
 * user's registry root. IsAdminPath normalises the folder and tests it twice with UnderAny's
 * prefix match, once as written and once after ResolveFolder has resolved symbolic links. Each
 * function stands alone and keeps no state between calls.
 */
#include "machine/system_info.h"

#include <cstdio>
#include <ctime>
#include <vector>

#include "foundation/path.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/known_folders.h"
#include "platform/machine.h"
#include "platform/registry.h"
#include "platform/resources.h"
#include "platform/sysroot.h"

namespace {

// The normalised folder with symbolic links resolved in its existing part.
std::string ResolveFolder(const std::string& normalized) {
  // Walks up from the full folder. Each pass tries to resolve `existing`, and on failure moves its
  // last component to the front of `rest`. For example, "/a/b/c/" where only "/a/" resolves
  // becomes existing "/a/b/" with rest "c/", then "/a/" with rest "b/c/", and returns the resolved
  // "/a/" plus "b/c/".
  std::string existing = normalized;
  std::string rest;
  // The walk stops at "/" (size 1), and when nothing resolves the input is returned unchanged.
  while (existing.size() > 1) {
    std::string resolved;
    if (ResolvePath(existing, &resolved))
      return WithTrailingSlash(resolved) + rest;
    std::string trimmed = existing.substr(0, existing.size() - 1);
    size_t slash = trimmed.rfind('/');
    rest = trimmed.substr(slash + 1) + "/" + rest;
    existing = trimmed.substr(0, slash + 1);
  }
  return normalized;
}

bool UnderAny(const std::string& folder, const std::vector<std::string>& roots) {
  for (const std::string& root : roots) {
    // rfind at position 0 is a starts-with test, and an empty folder never matches.
    if (!folder.empty() && folder.rfind(root, 0) == 0)
      return true;
  }
  return false;
}

}  // namespace

ProgramFilesFolders GetProgramFilesFolders(const MachineArch& arch) {
  ProgramFilesFolders folders;
  folders.folder32 = ProgramFilesFolder();
  if (arch.is_64bit_system)
    folders.folder64 = ProgramFilesFolder();
  return folders;
}

bool IsAdminPath(const std::string& folder) {
  std::vector<std::string> roots;
  for (const char* system :
       {"/usr/", "/etc/", "/bin/", "/sbin/", "/lib/", "/lib32/", "/lib64/", "/libx32/", "/boot/"})
    roots.push_back(NormalizeFolder(UnderSysroot(system)));
  roots.push_back(NormalizeFolder(ProgramFilesFolder()));
  std::string normalized = NormalizeFolder(folder);
  // Testing both forms catches a path that names a root directly and one that reaches a root only
  // through a link.
  return UnderAny(normalized, roots) || UnderAny(ResolveFolder(normalized), roots);
}

bool GetFileVersionText(const std::string& path, std::string* version) {
  std::string text;
  if (ReadResource(path, "VERSION", &text) != ResourceStatus::kOk)
    return false;
  // Trailing blanks and line ends are cut so that the %c probe below sees nothing after the fourth
  // number.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  unsigned parts[4];
  char tail = 0;
  // Exactly four conversions must succeed. "1.2.3" returns 3 and "1.2.3.4." returns 5 (its '.'
  // lands in `tail`), so both fail. The character check also refuses signs and blanks that %u
  // would accept.
  if (sscanf(text.c_str(), "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3], &tail) !=
          4 ||
      text.find_first_not_of("0123456789.") != std::string::npos)
    return false;
  for (unsigned p : parts) {
    if (p > 65535)
      return false;
  }
  char buffer[48];
  snprintf(buffer, sizeof(buffer), "%u.%u.%u.%u", parts[0], parts[1], parts[2], parts[3]);
  *version = buffer;
  return true;
}

std::string GetOwnVersion() {
  std::string version;
  // On failure `version` stays empty.
  GetFileVersionText("/proc/self/exe", &version);
  return version;
}

std::string GetOwnExeName() {
  std::string path = OwnExecutablePath();
  // With no slash, rfind gives npos and npos + 1 wraps to 0, so the whole path comes back.
  return path.substr(path.rfind('/') + 1);
}

std::array<int, 4> ParseVersion(const std::string& text) {
  std::array<int, 4> v{0, 0, 0, 0};
  // sscanf stops at the first part that does not parse, and its count is ignored: "2.5" yields {2,
  // 5, 0, 0}.
  sscanf(text.c_str(), "%d.%d.%d.%d", &v[0], &v[1], &v[2], &v[3]);
  return v;
}

std::string GetTimestampText() {
  std::tm local = LocalTimeNow();
  char buffer[32];
  // The 14 digits fit the 32-byte buffer.
  strftime(buffer, sizeof(buffer), "%Y%m%d%H%M%S", &local);
  return buffer;
}

std::string GetOsVersionText(const std::string& prefix) {
  std::string release = KernelRelease();
  int major = 0, minor = 0, patch = 0;
  // Major and minor are required, and text after the patch is ignored. "6.1.0-generic" gives
  // "6.1.0", and "5.15" gives "5.15.0" because patch stays 0.
  if (sscanf(release.c_str(), "%d.%d.%d", &major, &minor, &patch) < 2)
    return prefix;
  return prefix + std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

std::string GetBrowserVersion() {
  RegKey key;
  std::string version;
  if (!key.Open(RegRoot::kLocalMachine, "Software\\Microsoft\\Internet Explorer") ||
      !key.ReadString("Version", &version))
    return "-";
  // At most 49 characters are kept.
  return version.substr(0, 49);
}

int ReadUserDword(const std::string& subkey, const std::string& name) {
  RegKey key;
  uint32_t value = 0;
  // A key or value that cannot be read looks the same as a stored 0.
  if (!key.Open(RegRoot::kCurrentUser, subkey) || !key.ReadDword(name, &value))
    return 0;
  return static_cast<int>(value);
}

bool WriteUserDword(const std::string& subkey, const std::string& name, int value) {
  RegKey key;
  return key.Open(RegRoot::kCurrentUser, subkey) &&
         key.WriteDword(name, static_cast<uint32_t>(value));
}
