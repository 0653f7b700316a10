// The machine sandbox: every machine location (registry databases, /opt,
// /var/lib, the lock and socket folders) resolves under $QEL_SYSROOT when
// that is set. Tests and the demo set it and never touch the real machine.
#ifndef QEL_PLATFORM_SYSROOT_H_
#define QEL_PLATFORM_SYSROOT_H_

#include <string>
#include <string_view>

// `absolute` under the sysroot; unchanged without one.
std::string UnderSysroot(std::string_view absolute);

// The sysroot with a trailing "/"; empty when none is set.
std::string SysrootFolder();

// The environment variable `name`, read only inside a sandbox: empty when
// no sysroot is set, so that a test switch never acts on a real machine.
std::string SandboxVariable(const char* name);

#endif  // QEL_PLATFORM_SYSROOT_H_
