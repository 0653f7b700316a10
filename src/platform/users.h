// The user database: where users live. Homes resolve under the sysroot.
#ifndef QEL_PLATFORM_USERS_H_
#define QEL_PLATFORM_USERS_H_

#include <sys/types.h>

#include <string>

// The home folder of `uid` from the user database, with a trailing "/";
// empty when the user or an absolute home is not known.
std::string HomeOfUser(uid_t uid);

// The same for the effective user: never $HOME, which an elevated process
// may have inherited from another user.
std::string EffectiveUserHome();

#endif  // QEL_PLATFORM_USERS_H_
