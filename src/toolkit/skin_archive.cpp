/*
 * Keeps one process-wide skin archive and one resource reader, both guarded by g_skin_lock, and
 * reads zip entries out of the archive by name. The loaders build a fresh SkinArchive outside the
 * global lock, then swap it in, or clear the skin when opening failed. Readers copy the shared
 * pointer or the reader function under the lock and use the copy outside it, so loading a new skin
 * neither blocks them nor frees what they hold. Each SkinArchive also serialises access to its zip
 * reader with its own mutex.
 */
#include "toolkit/skin_archive.h"

#include "foundation/file_util.h"
#include "foundation/log.h"
#include "platform/resources.h"

namespace {

std::mutex g_skin_lock;
std::shared_ptr<SkinArchive> g_skin;
SkinResourceReader g_resource_reader;

}  // namespace

SkinArchive::SkinArchive() = default;

SkinArchive::~SkinArchive() = default;

bool SkinArchive::Open(std::string bytes) {
  std::lock_guard<std::mutex> hold(lock_);
  // The previous archive is closed before its bytes are replaced, so a failed Open never leaves
  // the old entries readable.
  zip_.Close();
  bytes_ = std::move(bytes);
  if (bytes_.empty()) {
    LOG_ERROR("[ERROR] SkinArchive, empty archive");
    return false;
  }
  if (!zip_.Open(bytes_)) {
    LOG_ERROR("[ERROR] SkinArchive, not a zip archive, size=[%zu]", bytes_.size());
    return false;
  }
  return true;
}

bool SkinArchive::is_open() const {
  std::lock_guard<std::mutex> hold(lock_);
  return zip_.is_open();
}

bool SkinArchive::OpenFile(const std::string& path) {
  std::string bytes;
  // Any nonzero status from ReadWholeFile counts as failure.
  if (ReadWholeFile(path, &bytes) != 0) {
    LOG_ERROR("[ERROR] SkinArchive, cannot open file=[%s]", path.c_str());
    return false;
  }
  return Open(std::move(bytes));
}

bool SkinArchive::Contains(const std::string& name) const {
  std::lock_guard<std::mutex> hold(lock_);
  return zip_.Contains(name);
}

std::vector<std::string> SkinArchive::ListNames() const {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<ZipEntry> entries;
  zip_.List(&entries);
  std::vector<std::string> names;
  for (ZipEntry& entry : entries)
    names.push_back(std::move(entry.name));
  return names;
}

bool SkinArchive::ReadFile(const std::string& name, std::string* data) const {
  std::lock_guard<std::mutex> hold(lock_);
  // size is only filled in to report an oversized entry; a missing entry returns false without a
  // log line.
  uint64_t size = 0;
  switch (zip_.Read(name, data, &size)) {
    case ZipRead::kOk:
      return true;
    case ZipRead::kMissing:
      break;
    case ZipRead::kTooLarge:
      LOG_ERROR("[ERROR] SkinArchive, entry too large, name=[%s], size=[%llu]", name.c_str(),
                static_cast<unsigned long long>(size));
      break;
    case ZipRead::kUnopenable:
      LOG_ERROR("[ERROR] SkinArchive, cannot open entry=[%s]", name.c_str());
      break;
    case ZipRead::kDamaged:
      LOG_ERROR("[ERROR] SkinArchive, damaged or oversized entry=[%s]", name.c_str());
      break;
  }
  return false;
}

bool LoadSkin(std::string bytes) {
  auto archive = std::make_shared<SkinArchive>();
  bool ok = archive->Open(std::move(bytes));
  std::lock_guard<std::mutex> hold(g_skin_lock);
  // A failed load clears the current skin rather than keeping the previous one.
  g_skin = ok ? archive : nullptr;
  return ok;
}

bool LoadSkinFile(const std::string& path) {
  auto archive = std::make_shared<SkinArchive>();
  bool ok = archive->OpenFile(path);
  std::lock_guard<std::mutex> hold(g_skin_lock);
  g_skin = ok ? archive : nullptr;
  return ok;
}

bool LoadSkinFromOwnResources() {
  std::string bytes;
  // A missing or empty resource clears the skin and leaves the resource reader unchanged.
  if (ReadOwnResource("ZIPRES/133", &bytes) != ResourceStatus::kOk || bytes.empty()) {
    LOG_ERROR("[ERROR] LoadSkin, no skin resource");
    std::lock_guard<std::mutex> hold(g_skin_lock);
    g_skin = nullptr;
    return false;
  }
  // The reader is installed before the archive is parsed, so it stays in place even when the
  // archive then fails to open.
  SetResourceReader([](const std::string& type, const std::string& id, std::string* data) {
    return ReadOwnResource(ResourceName(type, id), data) == ResourceStatus::kOk;
  });
  return LoadSkin(std::move(bytes));
}

const SkinArchive* CurrentSkin() {
  std::lock_guard<std::mutex> hold(g_skin_lock);
  // Only g_skin keeps this archive alive, so the pointer holds only until the next load replaces
  // the skin.
  return g_skin.get();
}

bool ReadSkinFile(const std::string& name, std::string* data) {
  std::shared_ptr<SkinArchive> skin;
  {
    std::lock_guard<std::mutex> hold(g_skin_lock);
    // The copy keeps the archive alive through the read even if another thread loads a new skin
    // meanwhile.
    skin = g_skin;
  }
  if (!skin) {
    // With no skin loaded, every name reads as a missing, empty entry.
    data->clear();
    return false;
  }
  return skin->ReadFile(name, data);
}

void SetResourceReader(SkinResourceReader reader) {
  std::lock_guard<std::mutex> hold(g_skin_lock);
  g_resource_reader = std::move(reader);
}

bool ReadResource(const std::string& type, const std::string& id, std::string* data) {
  SkinResourceReader reader;
  {
    std::lock_guard<std::mutex> hold(g_skin_lock);
    reader = g_resource_reader;
  }
  // Cleared first, so without a reader data comes back empty along with false.
  data->clear();
  return reader && reader(type, id, data);
}
