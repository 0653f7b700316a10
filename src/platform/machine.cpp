/*
 * Reads the machine kind from uname. Either arm64 name marks both arm64 and 64-bit, a fixed list
 * of other names marks 64-bit only, and any other name gives a 32-bit, non-arm result.
 */
#include "platform/machine.h"

#include <sys/utsname.h>

MachineArch MachineArchFromName(std::string_view machine) {
  MachineArch arch;
  arch.is_arm64 = machine == "aarch64" || machine == "arm64";
  arch.is_64bit_system = arch.is_arm64 || machine == "x86_64" || machine == "amd64" ||
                         machine == "ppc64le" || machine == "ppc64" || machine == "s390x" ||
                         machine == "riscv64" || machine == "loongarch64";
  return arch;
}

std::string KernelRelease() {
  utsname name;
  return uname(&name) == 0 ? std::string(name.release) : std::string();
}

MachineArch DetectMachineArch() {
  // When uname fails, the build's pointer size decides: 8 bytes reads as x86_64, so an arm64 build
  // then reports non-arm.
  utsname name;
  if (uname(&name) != 0)
    return MachineArchFromName(sizeof(void*) == 8 ? "x86_64" : "i686");
  return MachineArchFromName(name.machine);
}
