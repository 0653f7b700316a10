/*
 * Keeps resources as a zip archive appended to an executable, and reads or replaces them. Reading
 * finds the archive from its end record in the file's last bytes (FindArchive). It then either
 * loads the archive from disk or takes a view of an image in memory, and hands the bytes to
 * ZipArchive to read one entry, list them or read them all. Writing reads the program bytes that
 * come before any old archive, builds a new archive from the given entries, and replaces the file
 * with program plus archive, keeping its mode. Each public call opens the file and the archive
 * afresh, so nothing is shared between calls.
 */
#include "platform/resources.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "foundation/file_util.h"
#include "platform/transfer_all.h"
#include "platform/zip_archive.h"

namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr size_t kEndRecordSize = 22;
constexpr size_t kMaxComment = 0xffff;
// An archive larger than this is not ours.
constexpr uint64_t kMaxArchiveSize = 1ull << 30;
constexpr const char* kOwnExe = "/proc/self/exe";

enum class Locate { kNone, kFound, kBroken };

// Little-endian reads, as zip stores its numbers; bytes go through unsigned char so none is
// sign-extended.
uint32_t Le16(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return u[0] | (u[1] << 8);
}

uint32_t Le32(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  // u[3] is widened before the shift so that bit 31 never lands in a signed int.
  return u[0] | (u[1] << 8) | (u[2] << 16) | (static_cast<uint32_t>(u[3]) << 24);
}

// Finds the archive whose end record closes `tail`, the last bytes of a file
// of `file_size` bytes. The record must end exactly at the end of the file,
// so bytes of the program itself are never taken for one.
Locate FindArchive(std::string_view tail, uint64_t file_size, uint64_t* start) {
  if (tail.size() < kEndRecordSize)
    return Locate::kNone;
  uint64_t tail_offset = file_size - tail.size();
  size_t last = tail.size() - kEndRecordSize;
  // The comment length is a 16-bit field, so a record can start at most kMaxComment bytes before
  // the last possible start, and the search stops there.
  size_t first = last > kMaxComment ? last - kMaxComment : 0;
  // Visits positions from last down to first inclusive; the post-decrement keeps the unsigned
  // index from wrapping when first is 0.
  for (size_t pos = last + 1; pos-- > first;) {
    const char* p = tail.data() + pos;
    // A match needs the signature and a comment length that reaches exactly the end of the tail:
    // in a 100-byte tail a record at 68 must state a 10-byte comment (68 + 22 + 10 = 100).
    if (Le32(p) != kEndSignature || pos + kEndRecordSize + Le16(p + 20) != tail.size())
      continue;
    // Record fields: disk numbers at 4 and 6, total entries at 10, directory size at 12, directory
    // offset at 16.
    uint32_t disk = Le16(p + 4), cd_disk = Le16(p + 6);
    uint32_t entries = Le16(p + 10), cd_size = Le32(p + 12), cd_offset = Le32(p + 16);
    // record is the end record's offset in the file. Directory offsets count from the archive's
    // own start, so the archive begins cd_size + cd_offset bytes before the record: record 5000,
    // size 200 and offset 1800 give start 3000. The sum check keeps that subtraction from
    // wrapping. The first matching record decides, and a rejected one is not passed over for an
    // earlier position.
    uint64_t record = tail_offset + pos;
    // Split and zip64 archives are never written by us.
    if (disk != 0 || cd_disk != 0 || entries == 0xffff || cd_offset == 0xffffffff ||
        static_cast<uint64_t>(cd_size) + cd_offset > record)
      return Locate::kBroken;
    *start = record - cd_size - cd_offset;
    return Locate::kFound;
  }
  return Locate::kNone;
}

// No end record becomes kMissing and a rejected one kUnreadable.
ResourceStatus StatusOf(Locate found) {
  switch (found) {
    case Locate::kNone:
      return ResourceStatus::kMissing;
    case Locate::kBroken:
      return ResourceStatus::kUnreadable;
    case Locate::kFound:
      break;
  }
  return ResourceStatus::kOk;
}

// Sizes `out` first and fills it in place; each call computes its file position from how far `at`
// has moved past `begin`, so partial reads resume where the last one stopped.
bool ReadAt(int fd, uint64_t offset, size_t size, std::string* out) {
  out->resize(size);
  char* begin = out->data();
  return TransferAll(begin, size, [fd, begin, offset](char* at, size_t left) {
    return pread(fd, at, left, static_cast<off_t>(offset + (at - begin)));
  });
}

// Reads the archive at the end of the open file; `start` receives where it
// begins (the file size when there is none).
ResourceStatus LoadArchive(int fd, std::string* archive, uint64_t* start) {
  struct stat st;
  // Only regular files are read; a pipe or device gives kUnreadable.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    return ResourceStatus::kUnreadable;
  uint64_t size = static_cast<uint64_t>(st.st_size);
  // The last 22 + 65535 bytes hold any end record together with its comment; a shorter file is
  // read whole.
  size_t tail_size = static_cast<size_t>(std::min<uint64_t>(size, kEndRecordSize + kMaxComment));
  std::string tail;
  if (!ReadAt(fd, size - tail_size, tail_size, &tail))
    return ResourceStatus::kUnreadable;
  *start = size;
  ResourceStatus found = StatusOf(FindArchive(tail, size, start));
  if (found != ResourceStatus::kOk)
    return found;
  // A found archive above kMaxArchiveSize (1 GiB) is refused before it is read into memory.
  if (size - *start > kMaxArchiveSize)
    return ResourceStatus::kUnreadable;
  return ReadAt(fd, *start, static_cast<size_t>(size - *start), archive)
             ? ResourceStatus::kOk
             : ResourceStatus::kUnreadable;
}

// The descriptor is closed on every path after a successful open; the archive's start is not
// passed on.
ResourceStatus LoadArchiveFile(const std::string& exe, std::string* archive) {
  int fd = open(exe.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return ResourceStatus::kUnreadable;
  uint64_t start = 0;
  ResourceStatus status = LoadArchive(fd, archive, &start);
  close(fd);
  return status;
}

// The archive part of an image held in memory.
ResourceStatus ArchiveOfImage(std::string_view image, std::string_view* archive) {
  // Unlike LoadArchive, no size limit applies here; `archive` ends up as a view into `image`,
  // which must outlive it.
  uint64_t start = 0;
  std::string_view tail =
      image.substr(image.size() - std::min(image.size(), kEndRecordSize + kMaxComment));
  ResourceStatus found = StatusOf(FindArchive(tail, image.size(), &start));
  if (found != ResourceStatus::kOk)
    return found;
  *archive = image.substr(start);
  return ResourceStatus::kOk;
}

bool BuildResourceArchive(const std::map<std::string, std::string>& entries,
                          std::string* archive,
                          std::string* error) {
  for (const auto& [name, data] : entries) {
    // Every entry is checked before anything is built, so an oversized one leaves `archive`
    // untouched.
    if (data.size() > kMaxResourceSize) {
      *error = "entry " + name + " is larger than 64 MiB";
      return false;
    }
  }
  return BuildZipArchive(entries, archive, error);
}

// Size, open and damage failures all collapse into kUnreadable; only a missing name stays
// kMissing.
ResourceStatus StatusOf(ZipRead read) {
  switch (read) {
    case ZipRead::kOk:
      return ResourceStatus::kOk;
    case ZipRead::kMissing:
      return ResourceStatus::kMissing;
    case ZipRead::kTooLarge:
    case ZipRead::kUnopenable:
    case ZipRead::kDamaged:
      break;
  }
  return ResourceStatus::kUnreadable;
}

// Each call opens its own ZipArchive over the bytes, so nothing is cached between reads.
ResourceStatus ReadEntry(std::string_view archive, std::string_view name, std::string* bytes) {
  ZipArchive zip;
  if (!zip.Open(archive))
    return ResourceStatus::kUnreadable;
  return StatusOf(zip.Read(name, bytes));
}

ResourceStatus ListArchive(std::string_view archive, std::vector<ResourceEntry>* entries) {
  entries->clear();
  ZipArchive zip;
  if (zip.Open(archive) && zip.List(entries))
    return ResourceStatus::kOk;
  // Cleared again so that a failed listing never returns only part of the entries.
  entries->clear();
  return ResourceStatus::kUnreadable;
}

// The default argument reads errno at the call, so call this before anything else can change
// errno.
std::string PathErrorText(const std::string& what, int error = errno) {
  return what + ": " + ErrnoText(error);
}

// The program part of the open executable (what comes before its archive)
// and its mode.
bool ReadProgram(int fd,
                 const std::string& exe,
                 std::string* program,
                 unsigned* mode,
                 std::string* error) {
  struct stat st;
  std::string old_archive;
  uint64_t start = 0;
  // kMissing passes: an executable without an archive is rewritten as program plus new archive.
  // The second fstat supplies the mode.
  if (LoadArchive(fd, &old_archive, &start) == ResourceStatus::kUnreadable || fstat(fd, &st) != 0) {
    *error = exe + ": the resource archive is damaged";
    return false;
  }
  // Everything before the archive is the program; with no archive `start` is the file size, so the
  // whole file is read.
  if (!ReadAt(fd, 0, static_cast<size_t>(start), program)) {
    *error = PathErrorText(exe);
    return false;
  }
  *mode = st.st_mode & 07777;
  return true;
}

}  // namespace

// Type "XML" and id "106" give "XML/106".
std::string ResourceName(std::string_view type, std::string_view id) {
  std::string name(type);
  name.push_back('/');
  name.append(id);
  return name;
}

ResourceStatus ReadResource(const std::string& exe, std::string_view name, std::string* bytes) {
  std::string archive;
  ResourceStatus status = LoadArchiveFile(exe, &archive);
  // The whole archive is read into memory before the entry is looked up.
  return status == ResourceStatus::kOk ? ReadEntry(archive, name, bytes) : status;
}

ResourceStatus ReadResourceFromImage(std::string_view image,
                                     std::string_view name,
                                     std::string* bytes) {
  std::string_view archive;
  ResourceStatus status = ArchiveOfImage(image, &archive);
  return status == ResourceStatus::kOk ? ReadEntry(archive, name, bytes) : status;
}

ResourceStatus ListResources(const std::string& exe, std::vector<ResourceEntry>* entries) {
  // Cleared first so that a failed call leaves no stale entries.
  entries->clear();
  std::string archive;
  ResourceStatus status = LoadArchiveFile(exe, &archive);
  return status == ResourceStatus::kOk ? ListArchive(archive, entries) : status;
}

ResourceStatus ListResourcesFromImage(std::string_view image, std::vector<ResourceEntry>* entries) {
  entries->clear();
  std::string_view archive;
  ResourceStatus status = ArchiveOfImage(image, &archive);
  return status == ResourceStatus::kOk ? ListArchive(archive, entries) : status;
}

ResourceStatus ReadOwnResource(std::string_view name, std::string* bytes) {
  return ReadResource(kOwnExe, name, bytes);
}

// Every status other than kOk becomes false.
bool LoadResource(std::string_view type, std::string_view id, std::string& bytes) {
  return ReadOwnResource(ResourceName(type, id), &bytes) == ResourceStatus::kOk;
}

ResourceStatus ReadAllResources(const std::string& exe,
                                std::map<std::string, std::string>* entries) {
  entries->clear();
  std::string archive;
  ResourceStatus status = LoadArchiveFile(exe, &archive);
  // No archive means no resources, which is not an error here.
  if (status == ResourceStatus::kMissing)
    return ResourceStatus::kOk;
  if (status != ResourceStatus::kOk)
    return status;
  ZipArchive zip;
  std::vector<ZipEntry> listed;
  if (!zip.Open(archive) || !zip.List(&listed))
    return ResourceStatus::kUnreadable;
  for (const ZipEntry& entry : listed) {
    // operator[] creates the map slot that Read fills. A failing entry ends the whole call as
    // kUnreadable, with the earlier entries left in the map.
    status = StatusOf(zip.Read(entry.name, &(*entries)[entry.name]));
    if (status != ResourceStatus::kOk)
      return ResourceStatus::kUnreadable;
  }
  return ResourceStatus::kOk;
}

bool WriteResources(const std::string& exe,
                    const std::map<std::string, std::string>& entries,
                    std::string* error) {
  int fd = open(exe.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = PathErrorText(exe);
    return false;
  }
  std::string image;
  unsigned mode = 0;
  // The file is closed before the new archive is built, whether reading succeeded or not.
  bool ok = ReadProgram(fd, exe, &image, &mode, error);
  close(fd);
  std::string archive;
  if (!ok || !BuildResourceArchive(entries, &archive, error))
    return false;
  // The new archive goes where the old one began, so the old one is dropped and its end record
  // again closes the file.
  image += archive;
  // A nonzero result from ReplaceFile is taken as the errno for the message.
  if (int failed = ReplaceFile(exe, image, mode)) {
    *error = PathErrorText(exe, failed);
    return false;
  }
  return true;
}
