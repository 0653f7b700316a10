/*
 * Writes, reads and drops the resume record kept after the package bytes in a temporary file.
 * EncodeResumeRecord lays the ranges out as little-endian 64-bit pairs followed by their count.
 * ReadResumeRecord reads the bytes past totalSize and hands them to ParseResumeRecord, which
 * checks the layout and each range before filling a start-to-end map. RemoveResumeRecord truncates
 * the file back to totalSize, retrying with growing waits while another process holds it.
 */
#include "engine/resume_record.h"

#include <algorithm>

#include "engine/download_file.h"
#include "engine/file_finish.h"
#include "foundation/log.h"
#include "platform/file_io.h"

namespace ns_Drav {

namespace {

// Bound on the truncate attempts RemoveResumeRecord makes.
constexpr int kRemoveTries = 15;

// Appends the eight bytes of value lowest first, so -1 becomes eight 0xff bytes; the cast to
// unsigned keeps the shifts defined for negative values.
void PutInt64(std::string* out, int64_t value) {
  uint64_t bits = static_cast<uint64_t>(value);
  for (int i = 0; i < 8; ++i)
    out->push_back(static_cast<char>((bits >> (8 * i)) & 0xff));
}

// Inverse of PutInt64: builds the value from the last byte down, so the caller must make sure
// eight bytes are there.
int64_t GetInt64(const unsigned char* at) {
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i)
    bits = (bits << 8) | at[i];
  return static_cast<int64_t>(bits);
}

// Closes the descriptor on every return path of ReadResumeRecord; a negative descriptor is
// skipped.
class FdCloser {
 public:
  FdCloser(IFileCalls& files, int fd) : files_(files), fd_(fd) {}
  ~FdCloser() {
    if (fd_ >= 0)
      files_.Close(fd_);
  }

 private:
  IFileCalls& files_;
  int fd_;
};

}  // namespace

// Example: one range 10..19 gives 16 bytes of entries and then the count 1, 24 bytes in all, which
// is exactly the reserved size.
std::string EncodeResumeRecord(const std::vector<ByteRange>& entries) {
  std::string out;
  out.reserve(entries.size() * 16 + 8);
  for (const ByteRange& range : entries) {
    PutInt64(&out, range.start);
    PutInt64(&out, range.end);
  }
  PutInt64(&out, static_cast<int64_t>(entries.size()));
  return out;
}

bool ParseResumeRecord(std::string_view tail,
                       int64_t totalSize,
                       std::map<int64_t, int64_t>* entries) {
  entries->clear();
  if (totalSize <= 0 || tail.size() < 8)
    return false;
  auto at = [&tail](size_t offset) {
    return GetInt64(reinterpret_cast<const unsigned char*>(tail.data()) + offset);
  };
  int64_t count = at(tail.size() - 8);
  // The record is exactly N entries and the count after the package: any
  // other length means a torn or foreign tail.
  if (count <= 0 || count > kMostRecordEntries ||
      tail.size() != static_cast<size_t>(16 * count + 8)) {
    return false;
  }
  int64_t sum = 0;
  for (int64_t k = 0; k < count; ++k) {
    // Entries are walked from the last one back: k = 0 reads the 16 bytes just before the count.
    size_t offset = tail.size() - 8 - static_cast<size_t>(16 * (k + 1));
    int64_t start = at(offset);
    int64_t end = at(offset + 8);
    if (start < 0 || start > end || start > totalSize || end > totalSize)
      return false;
    // Lengths are inclusive, so 0..99 counts 100 bytes; checking the sum after each entry stops a
    // large count early.
    sum += end - start + 1;
    if (sum > totalSize)
      return false;
    // An end at the total size names one byte past the package.
    end = std::min(end, totalSize - 1);
    // After the clamp, an entry that began at totalSize ends below its start and is dropped; a
    // repeated start fails the parse.
    if (start <= end && !entries->emplace(start, end).second)
      return false;
  }
  // Two entries that share bytes are no record this engine wrote: one
  // dropped by the map would leave its bytes counted as present.
  int64_t last = -1;
  // The map is ordered by start, so overlap shows as a start not above the previous end: 0..9 then
  // 9..20 fails, while 0..9 then 10..20 passes.
  for (const auto& [start, end] : *entries) {
    if (start <= last)
      return false;
    last = end;
  }
  // Entries that all lie past the package name no missing byte: the engine
  // never writes such a record.
  return !entries->empty();
}

bool ReadResumeRecord(IFileCalls& files,
                      const std::string& path,
                      int64_t totalSize,
                      bool ownFilesOnly,
                      std::map<int64_t, int64_t>* entries) {
  entries->clear();
  int error = 0;
  int fd = files.Open(path, FileOpen::kExistingRead, &error);
  if (fd < 0)
    return false;
  FdCloser closer(files, fd);
  // With ownFilesOnly, IsUsableFile decides whether this file may be read; on failure entries
  // stays empty.
  if (!IsUsableFile(fd, path, ownFilesOnly))
    return false;
  int64_t size = GetFileSize(fd);
  // This bounds the buffer below at 16 MiB plus 8 bytes for kMostRecordEntries of 1 << 20; a file
  // no longer than the package has no record.
  if (totalSize <= 0 || size <= totalSize || size - totalSize > 16 * kMostRecordEntries + 8)
    return false;
  std::string tail(static_cast<size_t>(size - totalSize), '\0');
  size_t done = 0;
  if (ReadFileAt(fd, totalSize, tail.data(), tail.size(), &done) != kErrorSuccess ||
      done != tail.size()) {
    return false;
  }
  return ParseResumeRecord(tail, totalSize, entries);
}

bool RemoveResumeRecord(IFileCalls& files,
                        const std::string& path,
                        int64_t totalSize,
                        const EngineTiming& timing,
                        const RetryWait& wait) {
  for (int attempt = 1; attempt <= kRemoveTries; ++attempt) {
    int error = 0;
    int fd = files.Open(path, FileOpen::kExistingReadWrite, &error);
    if (fd >= 0) {
      // Truncating to totalSize drops exactly the record bytes; a failed open keeps the open error
      // for the checks below.
      error = files.Truncate(fd, totalSize);
      files.Close(fd);
    }
    if (error == kErrorSuccess)
      return true;
    LOG_ERROR("[ERROR] multi, remove cache info failed! err=[%d].", error);
    // Only errors meaning another process holds the file are retried; any other failure is logged
    // and ends with true.
    if (error != kErrorUserMappedFile && error != kErrorSharingViolation)
      return true;
    ReportLockingProcesses(path);
    // Waits grow linearly: attempt 3 waits 3 times retrySecondMs. A false from wait ends the loop
    // with false.
    if (!wait(attempt * timing.retrySecondMs))
      return false;
  }
  return true;
}

}  // namespace ns_Drav
