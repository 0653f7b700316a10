/*
 * Resolves machine paths under $QEL_SYSROOT, treating an unset or empty variable as no sysroot.
 */
#include "platform/sysroot.h"

#include <cstdlib>

#include "foundation/path.h"

namespace {

const char* SysrootVariable() {
  const char* root = getenv("QEL_SYSROOT");
  return root && *root ? root : nullptr;
}

}  // namespace

std::string UnderSysroot(std::string_view absolute) {
  const char* root = SysrootVariable();
  if (!root)
    return std::string(absolute);
  std::string path(root);
  // Trailing slashes of the root are dropped, and one is added only if `absolute` lacks a leading
  // slash, so root "/sb//" and "/etc" give "/sb/etc".
  while (!path.empty() && path.back() == '/')
    path.pop_back();
  if (absolute.empty() || absolute.front() != '/')
    path.push_back('/');
  path.append(absolute);
  return path;
}

std::string SysrootFolder() {
  const char* root = SysrootVariable();
  return root ? WithTrailingSlash(root) : std::string();
}

std::string SandboxVariable(const char* name) {
  const char* value = SysrootVariable() ? getenv(name) : nullptr;
  return value ? value : "";
}
