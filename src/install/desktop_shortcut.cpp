/*
 * Writes a desktop launcher for a program and removes the installer's own launcher; both functions
 * report success only when the platform call returns zero, and only a failed write is logged.
 */
#include "install/desktop_shortcut.h"

#include "foundation/log.h"
#include "foundation/path.h"
#include "machine/system_info.h"
#include "platform/desktop_file.h"

namespace {

constexpr const char* kSuffix = ".desktop";

}  // namespace

bool CreateDesktopShortcut(const std::string& name, const std::string& folder) {
  std::string target = WithTrailingSlash(folder) + name;
  std::string text = DesktopEntryText(name, target, WithoutTrailingSlash(folder));
  // Mode 0755 lets the launcher file be executed.
  int error = WriteDesktopFile(name + kSuffix, text, 0755);
  if (error != 0) {
    LOG_WARN("[WARN] CreateDesktopShortcut, name=[%s], folder=[%s], error=[%d].", name.c_str(),
             folder.c_str(), error);
  }
  return error == 0;
}

bool DeleteOwnDesktopShortcut() {
  // Only a launcher whose name matches the running executable's name is found and removed.
  return DeleteDesktopFile(GetOwnExeName() + kSuffix) == 0;
}
