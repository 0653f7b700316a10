// The disk-space line of download-first mode's install area.
#ifndef QEL_UI_QEL_WND_PRIVACY_H_
#define QEL_UI_QEL_WND_PRIVACY_H_

#include <cstdint>
#include <string>

// A byte count the way the space line writes it: "5.00 GB", "1.50 MB",
// "1.00 KB", "1023 B".
std::string FormatDiskSize(uint64_t bytes);

struct SpaceLine {
  std::string text;
  uint32_t color = 0;  // ARGB
};

// The line for `pattern` ("Disk Space required: %s, available: %s"): grey
// when there is room, red when not; an empty text while the package size is
// unknown.
SpaceLine MakeSpaceLine(const std::string& pattern,
                        int64_t package_size,
                        int64_t required,
                        int64_t available);

#endif  // QEL_UI_QEL_WND_PRIVACY_H_
