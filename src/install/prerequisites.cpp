#include "install/prerequisites.h"

#include <cstdlib>

#include "foundation/file_util.h"
#include "foundation/log.h"
#include "platform/checked_run.h"
#include "platform/file_io.h"
#include "platform/known_folders.h"
#include "platform/registry.h"
#include "platform/resources.h"

namespace {

constexpr const char* kSetupKey = "Software\\Microsoft\\NET Framework Setup\\NDP";
constexpr const char* kFrameworkKey = "SOFTWARE\\Microsoft\\.NETFramework\\";
constexpr size_t kMaxSubkeyName = 255;

// The number after `dots` dots of a version text ("4.8.04084", 1 -> 8); 0
// when there is none.
int VersionPart(const std::string& text, int dots) {
  size_t at = 0;
  for (int i = 0; i < dots; ++i) {
    at = text.find('.', at);
    if (at == std::string::npos)
      return 0;
    ++at;
  }
  return std::atoi(text.c_str() + at);
}

// The major a framework subkey stands for ("v2.0.50727" -> 2, "v4" -> 4):
// from its second character to its first "."; 0 for any other name.
int SubkeyMajor(const std::string& name) {
  if (name.size() < 2 || name.size() > kMaxSubkeyName)
    return 0;
  size_t dot = name.find('.');
  std::string major = name.substr(1, dot == std::string::npos ? dot : dot - 1);
  if (major == "2" || major == "3" || major == "4")
    return major[0] - '0';
  return 0;
}

// The installed minor version of a framework subkey; false when it is not
// installed (Install is not the DWORD 1).
bool InstalledMinor(const std::string& name, int major, int* minor) {
  RegKey key;
  std::string path = std::string(kSetupKey) + "\\" + name + (major == 4 ? "\\Full" : "");
  uint32_t install = 0;
  if (!key.Open(RegRoot::kLocalMachine, path) || !key.ReadDword("Install", &install) ||
      install != 1) {
    return false;
  }
  std::string version;
  key.ReadString("Version", &version);
  *minor = VersionPart(version, 1);
  return true;
}

bool Satisfies(int key_major, int key_minor, int major, int minor) {
  if (key_major == 2 || key_major == 3)
    return major < key_major || (major == key_major && key_minor >= minor);
  return key_major == 4 && major == 4 && key_minor >= minor;
}

// Writes the checker and its configuration into `folder`; false when a
// resource is missing (`*missing` set) or a file cannot be written. Files
// are replaced whole; a link in their place is refused, never followed.
bool WriteChecker(const RuntimeCheckOptions& options, const std::string& folder, bool* missing) {
  ResourceReader read = options.read_resource ? options.read_resource : ReadOwnResource;
  std::string exe, config;
  if (read(kCheckerResource, &exe) != ResourceStatus::kOk ||
      read(kCheckerConfigResource, &config) != ResourceStatus::kOk) {
    LOG_WARN("[WARN] runtime checker not found in the resources.");
    *missing = true;
    return false;
  }
  int error = ReplaceFile(folder + kCheckerFileName, exe, 0700);
  if (error == 0)
    error = ReplaceFile(folder + kCheckerConfigFileName, config, 0600);
  if (error != 0) {
    LOG_ERROR("[ERROR] runtime checker not written to [%s]: %s.", folder.c_str(),
              ErrnoText(error).c_str());
    return false;
  }
  return true;
}

}  // namespace

bool IsDotNetInstalled(const std::string& min_version) {
  int major = std::atoi(min_version.c_str());
  int minor = VersionPart(min_version, 1);
  if (major < 2 || major > 4)
    return false;
  RegKey setup;
  if (!setup.Open(RegRoot::kLocalMachine, kSetupKey))
    return false;
  std::string name;
  for (uint32_t i = 0; setup.EnumSubkey(i, &name); ++i) {
    int key_major = SubkeyMajor(name);
    int key_minor = 0;
    if (key_major != 0 && InstalledMinor(name, key_major, &key_minor) &&
        Satisfies(key_major, key_minor, major, minor)) {
      return true;
    }
  }
  return false;
}

bool IsDotNet2Registered() {
  RegKey policy;
  bool registered =
      policy.Open(RegRoot::kLocalMachine, std::string(kFrameworkKey) + "policy\\v2.0") ||
      policy.Open(RegRoot::kLocalMachine, std::string(kFrameworkKey) + "policy\\v2.0.50727");
  RegKey framework;
  std::string root;
  return registered && framework.Open(RegRoot::kLocalMachine, kFrameworkKey) &&
         framework.ReadString("InstallRoot", &root) && !root.empty();
}

bool RunChecker(const std::vector<std::string>& argv, int limit_ms) {
  if (argv.empty())
    return false;
  CheckedRunRequest request;
  request.path = argv[0];
  request.args.assign(argv.begin() + 1, argv.end());
  request.make_executable = true;
  request.timeout_ms = limit_ms;
  request.discard_output = true;  // nobody reads it; a hidden program
  CheckedRunResult result = RunCheckedProgram(request);
  if (result.status == CheckedRunStatus::kTimedOut)
    LOG_WARN("[WARN] runtime checker killed after [%d] ms.", limit_ms);
  else if (result.status != CheckedRunStatus::kExited)
    LOG_ERROR("[ERROR] runtime checker not run, err=[%d].", result.system_error);
  return result.status == CheckedRunStatus::kExited && result.exit_code == 0;
}

// The Windows error mode that hides fault dialogs has no counterpart here:
// a failing program shows no dialog. What remains is the runtime's own
// switch, NoGuiFromShim.
bool RunCheckerQuietly(const std::vector<std::string>& argv, int limit_ms) {
  if (argv.empty() || argv[0].empty() || !IsDotNet2Registered())
    return false;
  RegKey key;
  uint32_t before = 0;
  bool present = false;
  bool set_here = false;
  if (key.Open(RegRoot::kLocalMachine, kFrameworkKey)) {
    present = key.ReadDword("NoGuiFromShim", &before);
    if (!present || before == 0)
      set_here = key.WriteDword("NoGuiFromShim", 1);
  }
  bool passed = RunChecker(argv, limit_ms);
  // Put back what was there: a value of 0 stays 0, a missing one goes.
  if (set_here && present)
    key.WriteDword("NoGuiFromShim", before);
  else if (set_here)
    key.DeleteValue("NoGuiFromShim");
  return passed;
}

bool IsDotNetReady(const std::string& min_version, const RuntimeCheckOptions& options) {
  if (min_version.empty())
    return true;
  bool ready = IsDotNetInstalled(min_version);
  LOG_INFO("[INFO] runtime check, min=[%s], registry=[%d].", min_version.c_str(), ready ? 1 : 0);
  if (min_version != "2.0")
    return ready;
  std::string folder = options.folder.empty() ? GetPrivateTempFolder() : options.folder;
  bool missing = false;
  bool written = !folder.empty() && WriteChecker(options, folder, &missing);
  if (missing)
    return ready;
  std::vector<std::string> argv{folder + kCheckerFileName};
  if (written) {
    ready = options.system_major_version > 5 ? RunChecker(argv, options.checker_limit_ms)
                                             : RunCheckerQuietly(argv, options.checker_limit_ms);
  } else {
    ready = false;
  }
  if (!folder.empty()) {
    DeleteFile(folder + kCheckerFileName);
    DeleteFile(folder + kCheckerConfigFileName);
  }
  LOG_INFO("[INFO] runtime checker verdict=[%d].", ready ? 1 : 0);
  return ready;
}
