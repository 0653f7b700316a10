/*
 * Picks the folder a downloaded package is saved to and checks that it has room. SaveFolderRules
 * asks a VolumeSource for the fixed roots, the system root and free space, and holds it by
 * reference, so the source must outlive the rules. GetSaveFolder prefers an existing trusted
 * Download folder, else GetMaxFreeDiskFolder, then walks the executable and temp fallbacks until a
 * folder proves writable. ChooseStorageFolder applies the storage setting and falls back to
 * GetSaveFolder. IsTrustedFolder guards each Download folder that is reused or made, and
 * GetCustomInstallPath resolves the custom installation folder on its own.
 */
#include "machine/save_folder.h"

#include <strings.h>

#include "foundation/log.h"
#include "foundation/path.h"
#include "platform/file_io.h"
#include "platform/file_system.h"
#include "platform/known_folders.h"
#include "platform/volumes.h"

namespace {

constexpr const char* kDefaultBrand = "Halvern";

// The default is used only for folders under the public, executable and temp folders;
// DownloadFolderOf leaves an empty brand out instead.
std::string BrandOrDefault(const std::string& brand) {
  return brand.empty() ? kDefaultBrand : brand;
}

}  // namespace

bool IsFolderWritable(const std::string& folder, int* error) {
  return CanCreateFileIn(folder, error);
}

bool VolumeSource::IsFolderWritable(const std::string& folder, int* error) const {
  return ::IsFolderWritable(folder, error);
}

std::vector<std::string> MachineVolumes::FixedRoots() const {
  std::vector<std::string> roots;
  for (const Volume& v : FixedVolumes())
    roots.push_back(v.root);
  return roots;
}

std::string MachineVolumes::SystemRoot() const {
  return SystemVolumeRoot();
}

bool MachineVolumes::FreeBytes(const std::string& path, int64_t* bytes) const {
  return ::FreeBytes(path, bytes);
}

SaveFolderPlaces MachineSaveFolderPlaces() {
  return {PublicDocumentsFolder(), OwnExecutableFolder(), GetPrivateTempFolder()};
}

SaveFolderRules::SaveFolderRules(const VolumeSource& volumes, SaveFolderPlaces places)
    : volumes_(volumes), places_(std::move(places)) {}

// Example: root "/data" and brand "X" give "/data/X/Download/"; an empty brand gives
// "/data/Download/".
std::string SaveFolderRules::DownloadFolderOf(const std::string& root, const std::string& brand) {
  std::string folder = WithTrailingSlash(root);
  if (!brand.empty())
    folder += brand + "/";
  return folder + "Download/";
}

bool SaveFolderRules::IsTrustedFolder(const std::string& folder, const std::string& root) {
  std::string base = WithTrailingSlash(root);
  std::string path = WithTrailingSlash(folder);
  // Rejects any path outside the root, and the root itself.
  if (path.rfind(base, 0) != 0 || path.size() == base.size())
    return false;
  // Every level below the volume root: another user who could rename or
  // fill one of them could put a program there that root would run.
  for (size_t pos = path.find('/', base.size()); pos != std::string::npos;
       pos = path.find('/', pos + 1)) {
    // For base "/data/" and folder "/data/X/Download/", the checks are "/data/X/" and then
    // "/data/X/Download/"; the root itself is not checked.
    if (!IsWriteProtectedFolder(path.substr(0, pos + 1)))
      return false;
  }
  return true;
}

bool SaveFolderRules::MakeDownloadFolder(const std::string& root,
                                         const std::string& brand,
                                         std::string* folder) {
  *folder = DownloadFolderOf(root, brand);
  // `folder` is filled even on failure so callers can log it. The trust test runs after creation,
  // so a chain that already existed is judged the same as a new one.
  return CreateFolderChain(*folder, 0755) && IsTrustedFolder(*folder, root);
}

std::string SaveFolderRules::MaxFreeRoot() const {
  std::string best;
  int64_t best_free = 0;
  for (const std::string& root : volumes_.FixedRoots()) {
    int64_t free = 0;
    // The comparison is strict: a root whose free space cannot be read, or is zero, is never
    // chosen, and on a tie the earlier root in FixedRoots order wins.
    if (volumes_.FreeBytes(root, &free) && free > best_free) {
      best_free = free;
      best = root;
    }
  }
  return best;
}

std::string SaveFolderRules::GetMaxFreeDiskFolder(const std::string& brand) const {
  std::string root = MaxFreeRoot();
  if (root.empty())
    return {};
  if (root == volumes_.SystemRoot()) {
    if (places_.public_documents.empty())
      return {};
    std::string folder = WithTrailingSlash(places_.public_documents) + BrandOrDefault(brand) + "/";
    // The creation result is not checked here; GetSaveFolder's writability test decides whether
    // the folder is used.
    CreateFolderChain(folder, 0755);
    return folder;
  }
  std::string folder;
  // On failure the folder is still returned when it does not exist or is trusted, leaving the
  // writability check to the caller; only an existing untrusted folder yields empty.
  if (!MakeDownloadFolder(root, brand, &folder)) {
    LOG_ERROR("[ERROR] create folder=[%s] failed!", folder.c_str());
    // Someone else's folder is no place for what root will run.
    if (!IsTrustedFolder(folder, root) && FileExists(folder))
      return {};
  }
  return folder;
}

std::string SaveFolderRules::FallbackFolder(const std::string& base,
                                            const std::string& brand) const {
  // An empty base gives an empty folder, which IsFolderWritable rejects, so the caller moves on to
  // the next place.
  if (base.empty())
    return {};
  std::string folder = WithTrailingSlash(base) + BrandOrDefault(brand) + "/";
  CreateFolderChain(folder, 0755);
  return folder;
}

std::string SaveFolderRules::GetSaveFolder(const std::string& brand, bool use_max_free_disk) const {
  std::string result;
  if (!use_max_free_disk) {
    for (const std::string& root : volumes_.FixedRoots()) {
      std::string folder = DownloadFolderOf(root, brand);
      // A Download folder that others can write counts as absent.
      if (!IsTrustedFolder(folder, root))
        continue;
      // The first trusted Download folder in root order is taken, and the loop stops there whether
      // or not it is kept.
      result = folder;
      std::string best = MaxFreeRoot();
      std::string system = volumes_.SystemRoot();
      // Example: an existing folder on the system root "/" is dropped for GetMaxFreeDiskFolder
      // when "/data" has more free space. It is kept when the system root has the most space or no
      // root reports any.
      if (root == system && !best.empty() && best != system) {
        LOG_INFO(
            "[INFO] GetSaveFolder, existing folder on system disk=[%s], redirect to max "
            "free disk=[%s].",
            folder.c_str(), best.c_str());
        result.clear();
      }
      break;
    }
  }
  if (result.empty())
    result = GetMaxFreeDiskFolder(brand);

  int err = 0;
  if (volumes_.IsFolderWritable(result, &err))
    return result;
  LOG_WARN("[WARN] get default folder=[%s] failed, err=[%d].", result.c_str(), err);
  result = FallbackFolder(places_.exe_folder, brand);
  if (volumes_.IsFolderWritable(result, &err))
    return result;
  LOG_WARN("[WARN] get exe folder=[%s] failed, err=[%d].", result.c_str(), err);
  result = FallbackFolder(places_.temp_folder, brand);
  // The temp folder is returned even when it fails the test; only the log records that.
  if (!volumes_.IsFolderWritable(result, &err))
    LOG_ERROR("[ERROR] get temp folder=[%s] failed! err=[%d].", result.c_str(), err);
  return result;
}

std::string SaveFolderRules::StorageOnRoot(const char* setting,
                                           const std::string& root,
                                           const std::string& brand) const {
  std::string folder;
  // Unlike GetMaxFreeDiskFolder, any failure to create or trust the folder returns empty here, and
  // so does a folder that cannot be written.
  if (!MakeDownloadFolder(root, brand, &folder)) {
    LOG_WARN("[WARN] InstallerStorageDict=%s: create folder=[%s] failed!", setting, folder.c_str());
    return {};
  }
  if (!volumes_.IsFolderWritable(folder, nullptr)) {
    LOG_WARN("[WARN] InstallerStorageDict=%s: folder=[%s] no write access!", setting,
             folder.c_str());
    return {};
  }
  return folder;
}

std::string SaveFolderRules::ChooseStorageFolder(
    const std::string& brand,
    const std::string& setting,
    const std::function<std::string()>& install_path) const {
  std::string result;
  if (setting == "1") {
    LOG_INFO("[INFO] InstallerStorageDict=1: use max free disk.");
    result = GetMaxFreeDiskFolder(brand);
  } else if (setting == "2") {
    LOG_INFO("[INFO] InstallerStorageDict=2: prefer system disk.");
    result = StorageOnRoot("2", volumes_.SystemRoot(), brand);
  } else if (setting == "3") {
    LOG_INFO("[INFO] InstallerStorageDict=3: prefer install path disk.");
    // install_path is called only for setting "3". A relative or empty path, or one on no known
    // volume, leaves the result empty.
    std::string path = install_path ? install_path() : std::string();
    std::string root =
        path.empty() || path[0] != '/' ? std::string() : VolumeRootOf(path, volumes_.FixedRoots());
    if (!root.empty() && FileExists(root))
      result = StorageOnRoot("3", root, brand);
  }
  if (!result.empty()) {
    LOG_INFO("[INFO] InstallerStorageDict: use folder=[%s].", result.c_str());
  } else if (!setting.empty() && setting != "0") {
    LOG_WARN("[WARN] InstallerStorageDict=%s: fallback to default.", setting.c_str());
    result = GetSaveFolder(brand, false);
  }
  return result;
}

bool SaveFolderRules::CheckInstallSpace(const std::string& folder,
                                        bool include_installation,
                                        int64_t package_size,
                                        const std::string& config_folder) const {
  int64_t free = 0;
  if (!volumes_.FreeBytes(folder, &free))
    free = 0;
  if (!include_installation) {
    if (free >= package_size)
      return true;
    LOG_WARN("[WARN] check install space size failed! dir=[%s], free=[%lld], pkg_size=[%lld]",
             folder.c_str(), static_cast<long long>(free), static_cast<long long>(package_size));
    return false;
  }
  int64_t estimate = InstallSpaceEstimate(folder, package_size, config_folder);
  if (free >= estimate)
    return true;
  LOG_WARN("[WARN] check install space size failed! dir=[%s], free=[%lld], estimate=[%lld]",
           folder.c_str(), static_cast<long long>(free), static_cast<long long>(estimate));
  return false;
}

int64_t SaveFolderRules::InstallSpaceEstimate(const std::string& folder,
                                              int64_t package_size,
                                              const std::string& config_folder) const {
  // The package and the installation share the volume of the save folder.
  std::vector<std::string> roots = volumes_.FixedRoots();
  std::string root = VolumeRootOf(folder, roots);
  // A folder on no known root counts as a separate volume. Example: a 200 MB package needs 1000 MB
  // when both folders are on "/data/", otherwise 800 MB.
  bool shared = !root.empty() && root == VolumeRootOf(config_folder, roots);
  return package_size * (shared ? 5 : 4);
}

bool PathRootExists(const std::string& path) {
  if (path.empty() || path[0] != '/')
    return false;
  size_t end = path.find('/', 1);
  // "/data/Apps" gives "/data"; "/" has no second slash, so it gives "/" itself, which is accepted
  // without a check.
  std::string top = path.substr(0, end == std::string::npos ? path.size() : end);
  if (top == "/")
    return true;
  return IsFolder(top);
}

std::string GetCustomInstallPath(const CustomInstallPathInputs& in) {
  std::string path = in.server_path.empty() ? in.local_path : in.server_path;
  // The placeholder is matched case-insensitively and replaced by the local application-data
  // folder without the root check; with no callback the path becomes empty.
  if (strcasecmp(path.c_str(), "%localappdata%") == 0)
    path = in.local_app_data ? in.local_app_data() : std::string();
  else if (!PathRootExists(path))
    path.clear();
  // The installed path is asked for only when nothing usable was configured and a brand is known.
  // Example: "/opt/X/app" with brand "X" gives "/opt/", the folder above the brand folder.
  if (path.empty() && in.installed_path && !in.brand.empty()) {
    std::string installed = in.installed_path();
    size_t at = installed.find("/" + in.brand + "/");
    if (at != std::string::npos)
      path = installed.substr(0, at + 1);
  }
  return WithTrailingSlash(path);
}
