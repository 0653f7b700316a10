/*
 * Picks a private runtime folder for the session. It prefers $XDG_RUNTIME_DIR when that is
 * absolute, then /run/user/<euid> when that folder is already private, and otherwise a per-user
 * folder under the temp folder; each base is mapped under the sysroot.
 */
#include "platform/session_dir.h"

#include <unistd.h>

#include <cstdlib>

#include "foundation/log.h"
#include "platform/file_system.h"
#include "platform/known_folders.h"
#include "platform/sysroot.h"

namespace {

std::string PrivateUnder(const std::string& base, const std::string& relative) {
  // Under a sysroot the runtime folder itself may be missing.
  if (!IsFolder(base) && !CreateFolderChain(base, 0700)) {
    LOG_ERROR("[ERROR] SessionDir, cannot create folder=[%s]", base.c_str());
    // An empty result tells callers that no folder could be set up; the same holds when
    // CreatePrivateFolder fails.
    return {};
  }
  std::string folder = CreatePrivateFolder(base, relative);
  if (folder.empty())
    LOG_ERROR("[ERROR] SessionDir, folder not private, base=[%s]", base.c_str());
  return folder;
}

}  // namespace

std::string SessionDir() {
  const char* xdg = getenv("XDG_RUNTIME_DIR");
  // An empty or relative value is ignored.
  if (xdg && xdg[0] == '/')
    return PrivateUnder(UnderSysroot(xdg), "qel");
  std::string uid = std::to_string(geteuid());
  std::string run_user = UnderSysroot("/run/user/" + uid);
  if (IsFolder(run_user) && IsPrivateFolder(run_user))
    return PrivateUnder(run_user, "qel");
  // Every component of the stand-in is checked: /tmp is shared.
  return PrivateUnder(GetTempFolder(), "qel-runtime-" + uid + "/qel");
}
