/*
 * Looks up a home folder with getpwuid_r and maps it under the sysroot with a trailing slash; a
 * failed lookup or a relative home gives an empty string.
 */
#include "platform/users.h"

#include <pwd.h>
#include <unistd.h>

#include "foundation/path.h"
#include "platform/sysroot.h"

std::string HomeOfUser(uid_t uid) {
  struct passwd pwd;
  struct passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(uid, &pwd, buffer, sizeof(buffer), &found) != 0 || !found || !found->pw_dir ||
      found->pw_dir[0] != '/')
    return {};
  return WithTrailingSlash(UnderSysroot(found->pw_dir));
}

std::string EffectiveUserHome() {
  return HomeOfUser(geteuid());
}
