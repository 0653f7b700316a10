/*
 * Reads and writes zip archives wholly in memory through minizip. A ZipMemoryFile serves as
 * minizip's file: the callback table passes its address as the opaque pointer, so every open,
 * read, write and seek works on a string_view for reading or a growing string for writing.
 * ZipArchive keeps that buffer and the unzip handle together in a heap Handle, finds entries by
 * name and inflates them under a size cap with a CRC check. BuildZipArchive writes each map entry
 * deflated into a new buffer.
 */
#include "platform/zip_archive.h"

#include <unzip.h>
#include <zip.h>

#include <algorithm>
#include <cstring>

namespace {

// One buffer that minizip opens as its "file": reading works on `input`,
// writing builds `output`.
struct ZipMemoryFile {
  std::string_view input;
  std::string output;
  // Shared offset for reads and writes; while writing, Seek may set it past the end, and Write
  // then fills the gap with zero bytes through resize.
  size_t position = 0;
  bool writing = false;
};

ZipMemoryFile* FileOf(voidpf opaque) {
  return static_cast<ZipMemoryFile*>(opaque);
}

size_t SizeOf(const ZipMemoryFile* f) {
  return f->writing ? f->output.size() : f->input.size();
}

voidpf ZCALLBACK Open(voidpf opaque, const void*, int mode) {
  ZipMemoryFile* f = FileOf(opaque);
  // Create mode marks a write and empties the output; any other mode reads `input` from the start.
  // The name is ignored, so every open returns the same buffer.
  f->writing = (mode & ZLIB_FILEFUNC_MODE_CREATE) != 0;
  f->position = 0;
  if (f->writing)
    f->output.clear();
  return f;
}

uLong ZCALLBACK Read(voidpf opaque, voidpf, void* buf, uLong size) {
  ZipMemoryFile* f = FileOf(opaque);
  const char* data = f->writing ? f->output.data() : f->input.data();
  size_t total = SizeOf(f);
  // At or past the end nothing is read, which minizip takes as end of data.
  if (f->position >= total)
    return 0;
  size_t n = std::min<size_t>(size, total - f->position);
  memcpy(buf, data + f->position, n);
  f->position += n;
  return static_cast<uLong>(n);
}

uLong ZCALLBACK Write(voidpf opaque, voidpf, const void* buf, uLong size) {
  ZipMemoryFile* f = FileOf(opaque);
  // A buffer opened for reading refuses writes by reporting zero bytes written.
  if (!f->writing)
    return 0;
  if (f->position + size > f->output.size())
    f->output.resize(f->position + size);
  memcpy(f->output.data() + f->position, buf, size);
  f->position += size;
  return size;
}

ZPOS64_T ZCALLBACK Tell(voidpf opaque, voidpf) {
  return FileOf(opaque)->position;
}

long ZCALLBACK Seek(voidpf opaque, voidpf, ZPOS64_T offset, int origin) {
  ZipMemoryFile* f = FileOf(opaque);
  size_t base = 0;
  if (origin == ZLIB_FILEFUNC_SEEK_CUR)
    base = f->position;
  else if (origin == ZLIB_FILEFUNC_SEEK_END)
    base = SizeOf(f);
  else if (origin != ZLIB_FILEFUNC_SEEK_SET)
    return -1;
  // Reading cannot move past the end, but writing may. Example: with 100 bytes, SEEK_END with
  // offset 0 gives 100, and offset 1 fails while reading.
  if (offset > SizeOf(f) - base && !f->writing)
    return -1;
  f->position = base + offset;
  return 0;
}

// Nothing to release: the buffer belongs to its owner. Error below always reports none.
int ZCALLBACK Close(voidpf, voidpf) {
  return 0;
}

int ZCALLBACK Error(voidpf, voidpf) {
  return 0;
}

// minizip's open of any name opens `file`.
void FillZipMemoryFunctions(ZipMemoryFile* file, zlib_filefunc64_def* def) {
  def->zopen64_file = Open;
  def->zread_file = Read;
  def->zwrite_file = Write;
  def->ztell64_file = Tell;
  def->zseek64_file = Seek;
  def->zclose_file = Close;
  def->zerror_file = Error;
  def->opaque = file;
}

// Inflates the current entry; `data` holds it only on success.
ZipRead ReadCurrent(unzFile zip, std::string* data, uint64_t* stated_size) {
  // The stated size is checked against kMaxZipEntrySize before any inflating, so an oversized
  // claim costs nothing.
  unz_file_info64 info;
  if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
    return ZipRead::kDamaged;
  if (stated_size)
    *stated_size = info.uncompressed_size;
  if (info.uncompressed_size > kMaxZipEntrySize)
    return ZipRead::kTooLarge;
  if (unzOpenCurrentFile(zip) != UNZ_OK)
    return ZipRead::kUnopenable;
  std::string out;
  // The stated size is only a claim until the data has been inflated.
  out.reserve(static_cast<size_t>(std::min<uint64_t>(info.uncompressed_size, 1 << 20)));
  char buffer[65536];
  int n = 0;
  while ((n = unzReadCurrentFile(zip, buffer, sizeof(buffer))) > 0) {
    // Inflated data beyond the stated size stops the loop with n still positive, which the check
    // below reports as kDamaged: with 10 bytes stated, a read of 16 breaks with n == 16.
    if (out.size() + static_cast<size_t>(n) > info.uncompressed_size)
      break;
    out.append(buffer, static_cast<size_t>(n));
  }
  // Closing checks the CRC once the whole entry was read.
  int closed = unzCloseCurrentFile(zip);
  // A negative n is a read error and a shorter result means truncated data; `data` is only
  // assigned after all checks pass.
  if (n != 0 || closed != UNZ_OK || out.size() != info.uncompressed_size)
    return ZipRead::kDamaged;
  *data = std::move(out);
  return ZipRead::kOk;
}

}  // namespace

// Kept on the heap so that the buffer's address, given to minizip as opaque, stays the same while
// the archive is open.
struct ZipArchive::Handle {
  ZipMemoryFile file;
  unzFile zip = nullptr;
};

ZipArchive::ZipArchive() : handle_(std::make_unique<Handle>()) {}

ZipArchive::~ZipArchive() {
  Close();
}

bool ZipArchive::Open(std::string_view bytes) {
  Close();
  // Any earlier archive is closed and the buffer reset; `bytes` is viewed, not copied, so it must
  // outlive the open archive.
  handle_->file = ZipMemoryFile();
  handle_->file.input = bytes;
  zlib_filefunc64_def functions{};
  FillZipMemoryFunctions(&handle_->file, &functions);
  // The empty name reaches Open above, which ignores it.
  handle_->zip = unzOpen2_64("", &functions);
  return handle_->zip != nullptr;
}

void ZipArchive::Close() {
  if (handle_->zip)
    unzClose(handle_->zip);
  handle_->zip = nullptr;
}

bool ZipArchive::is_open() const {
  return handle_->zip != nullptr;
}

ZipRead ZipArchive::Read(std::string_view name, std::string* data, uint64_t* stated_size) {
  data->clear();
  // Contains also makes the found entry current, and ReadCurrent then inflates it; `data` stays
  // empty when the name is missing.
  if (!Contains(name))
    return ZipRead::kMissing;
  return ReadCurrent(handle_->zip, data, stated_size);
}

bool ZipArchive::Contains(std::string_view name) {
  std::string wanted(name);
  // The argument 1 makes the name comparison case-sensitive.
  return handle_->zip && unzLocateFile(handle_->zip, wanted.c_str(), 1) == UNZ_OK;
}

bool ZipArchive::List(std::vector<ZipEntry>* entries) {
  entries->clear();
  if (!handle_->zip)
    return false;
  // Walks entries in archive order. Only a clean end of list counts as success, so a failed step
  // returns false with a partial list.
  int rc = unzGoToFirstFile(handle_->zip);
  while (rc == UNZ_OK) {
    unz_file_info64 info;
    char name[512];
    if (unzGetCurrentFileInfo64(handle_->zip, &info, name, sizeof(name), nullptr, 0, nullptr, 0) !=
        UNZ_OK)
      return false;
    entries->push_back({name, info.uncompressed_size});
    rc = unzGoToNextFile(handle_->zip);
  }
  return rc == UNZ_END_OF_LIST_OF_FILE;
}

bool BuildZipArchive(const std::map<std::string, std::string>& entries,
                     std::string* archive,
                     std::string* error) {
  ZipMemoryFile file;
  zlib_filefunc64_def functions{};
  FillZipMemoryFunctions(&file, &functions);
  // `file` lives in this frame and is used only until zipClose below, which writes the central
  // directory into `file.output`.
  zipFile zip = zipOpen2_64("", APPEND_STATUS_CREATE, nullptr, &functions);
  if (!zip) {
    *error = "cannot start the archive";
    return false;
  }
  bool ok = true;
  for (const auto& [name, data] : entries) {
    // A fixed date keeps the build reproducible.
    zip_fileinfo info{};
    info.tmz_date.tm_year = 1980;
    info.tmz_date.tm_mday = 1;
    // Each entry is deflated at level 9; the three calls must succeed in order, and the first
    // failure stops the loop with the entry's name in `error`.
    ok = zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                               Z_DEFLATED, 9, 0) == ZIP_OK &&
         zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size())) == ZIP_OK &&
         zipCloseFileInZip(zip) == ZIP_OK;
    if (!ok) {
      *error = "cannot write entry " + name;
      break;
    }
  }
  // The archive is closed even after a failed entry; a close error sets `error` only when none is
  // set yet.
  if (zipClose(zip, nullptr) != ZIP_OK && ok) {
    *error = "cannot finish the archive";
    ok = false;
  }
  if (ok)
    *archive = std::move(file.output);
  return ok;
}
