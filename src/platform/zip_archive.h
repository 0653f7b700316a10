// Zip archives held in memory: the resource archive appended to the
// executable and the skin archive. Entries are read by name with their size
// and checksum checked; archives are built with a fixed date, so that a build
// is reproducible. The zip library stays behind this header.
#ifndef QEL_PLATFORM_ZIP_ARCHIVE_H_
#define QEL_PLATFORM_ZIP_ARCHIVE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// An entry that says it inflates beyond this is refused, and so is one that
// inflates beyond what it says.
constexpr uint64_t kMaxZipEntrySize = 64ull << 20;

struct ZipEntry {
  std::string name;
  uint64_t size = 0;  // as the directory states it
};

enum class ZipRead {
  kOk,
  kMissing,     // no entry of that name
  kTooLarge,    // stated beyond kMaxZipEntrySize
  kUnopenable,  // its data cannot be started (method, local header)
  kDamaged,     // bad data or checksum, or not its stated size
};

// One open archive. Not for several threads at once.
class ZipArchive {
 public:
  ZipArchive();
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // Opens the archive in `bytes`, which must stay unchanged until Close.
  // False when they are no readable zip file (empty, cut, no directory).
  bool Open(std::string_view bytes);
  void Close();
  bool is_open() const;

  // The whole entry `name` (compared with case). On failure `data` is
  // empty; `stated_size`, when given, gets the size the directory states.
  ZipRead Read(std::string_view name, std::string* data, uint64_t* stated_size = nullptr);
  bool Contains(std::string_view name);
  // Every entry in archive order; false when the directory is damaged
  // (`entries` then holds those before the damage).
  bool List(std::vector<ZipEntry>* entries);

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
};

// An archive holding exactly `entries`, deflated. On failure `error` says
// why.
bool BuildZipArchive(const std::map<std::string, std::string>& entries,
                     std::string* archive,
                     std::string* error);

#endif  // QEL_PLATFORM_ZIP_ARCHIVE_H_
