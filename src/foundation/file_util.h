// Whole files: read, appended to, replaced. The one place below the platform
// layer that calls the operating system, for the log and the XML files.
// Every function returns 0 or the errno value of the failure.
#ifndef QEL_FOUNDATION_FILE_UTIL_H_
#define QEL_FOUNDATION_FILE_UTIL_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A regular file found in a folder.
struct PlainFile {
  std::string path;
  int64_t modified_ns = 0;  // last modification, nanoseconds since 1970
};

// The whole file at `path`, read to its end (the sizes of /proc files are
// not known in advance) but at most `limit` bytes.
int ReadWholeFile(const std::string& path, std::string* data, size_t limit = SIZE_MAX);

// A regular file read into `data` through the one descriptor that opened
// it, so that what is checked is what is read: a symbolic link at `path` is
// refused (ELOOP), a FIFO or device does not block the caller and, like a
// folder, is refused (EINVAL); a file larger than `limit` gives EFBIG.
int ReadPlainFile(const std::string& path, std::string* data, size_t limit = SIZE_MAX);

// True when `path` opens for reading without following a symbolic link.
bool OpensWithoutLink(const std::string& path);

// Appends `data` to `path`, creating it with `mode` (less the umask) when
// missing. A symbolic link at `path` is never followed: root must not write
// through a link that someone else planted.
int AppendToFile(const std::string& path, std::string_view data, unsigned mode);

// Replaces `path` at once: `data` goes to a new file beside it, which is
// synced to the disk and renamed over it, so that a reader or a crash sees
// the old file or the new one, never a part. The new file gets exactly
// `mode`. A symbolic link at `path` is refused (ELOOP), a folder too (EISDIR).
int ReplaceFile(const std::string& path, std::string_view data, unsigned mode);

// The system's message for the errno value `error`, first line only.
std::string ErrnoText(int error);

#endif  // QEL_FOUNDATION_FILE_UTIL_H_
