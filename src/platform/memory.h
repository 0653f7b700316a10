// Physical memory the system can still hand out, and what this process took.
#ifndef QEL_PLATFORM_MEMORY_H_
#define QEL_PLATFORM_MEMORY_H_

#include <cstdint>
#include <string_view>

// Bytes of physical memory available to new allocations without swapping
// (MemAvailable of /proc/meminfo); -1 when the system does not say.
int64_t GetAvailablePhysicalMemory();

// The MemAvailable value of a /proc/meminfo text, in bytes; -1 when the
// line is missing or malformed.
int64_t ParseMemAvailable(std::string_view meminfo);

// The most physical memory this process has held at once so far (VmHWM of
// /proc/self/status), in bytes; -1 when the system does not say.
int64_t GetPeakProcessMemory();

// The VmHWM value of a /proc/<pid>/status text, in bytes; -1 when the line
// is missing or malformed.
int64_t ParsePeakProcessMemory(std::string_view status);

#endif  // QEL_PLATFORM_MEMORY_H_
