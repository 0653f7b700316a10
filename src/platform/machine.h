// What kind of machine this is.
#ifndef QEL_PLATFORM_MACHINE_H_
#define QEL_PLATFORM_MACHINE_H_

#include <string>
#include <string_view>

struct MachineArch {
  bool is_64bit_system = false;
  bool is_arm64 = false;
};

MachineArch DetectMachineArch();
// From a uname machine name ("x86_64", "aarch64", "i686" ...).
MachineArch MachineArchFromName(std::string_view machine);

// The kernel's release text ("6.1.0-18-amd64"); empty when unknown.
std::string KernelRelease();

#endif  // QEL_PLATFORM_MACHINE_H_
