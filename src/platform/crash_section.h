// Which loaded image, and which of its ELF sections, an address falls into.
#ifndef QEL_PLATFORM_CRASH_SECTION_H_
#define QEL_PLATFORM_CRASH_SECTION_H_

#include <cstddef>
#include <cstdint>

constexpr size_t kCrashModuleMax = 4096;
constexpr size_t kCrashSectionNameMax = 8;

// Fixed-size, so that a signal handler can fill it.
struct CrashSection {
  bool found = false;
  uint32_t offset = 0;  // address - load bias - the section's address
  char module[kCrashModuleMax] = "-";
  char section[kCrashSectionNameMax + 1] = "-";  // the first 8 characters
};

// Locates `address` in a loaded image: the image from the dynamic linker,
// its sections read from its file. Not found (module and section "-",
// offset 0) for an address in no image or in no allocated section.
// Async-signal-safe apart from the dynamic linker's lock that dladdr takes.
void FindCrashSection(uint64_t address, CrashSection* where);

#endif  // QEL_PLATFORM_CRASH_SECTION_H_
