/*
 * Puts the product on the machine and takes it off again. ResolveInstallFolder picks the folder.
 * InstallFiles writes each FILES/ resource there, then a copy of the running setup as the
 * uninstaller. PostInstallProgress tells the starting window how far it got. UninstallProduct
 * deletes the same names from the folder the registry records, then the registry records.
 */
#include "setup_install.h"

#include <cstdlib>

#include "foundation/file_util.h"
#include "foundation/path.h"
#include "platform/file_io.h"
#include "platform/file_system.h"
#include "platform/known_folders.h"
#include "setup_registry.h"
#include "toolkit/remote_messages.h"
#include "toolkit/window_registry.h"

namespace {

constexpr UINT kInstallProgressMessage = 0x046F;

// One path component only, so no entry can write outside the folder or over the folder itself.
bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Bytes below 0x20 and 0x7F are refused; bytes from 0x80 up, as in UTF-8 names, pass.
bool HasControlCharacter(const std::string& text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F)
      return true;
  }
  return false;
}

bool WriteProgram(const std::string& path, const std::string& bytes, std::string* error) {
  if (int code = ReplaceFile(path, bytes, 0755)) {
    *error = "cannot write " + path + ": " + ErrnoText(code);
    return false;
  }
  return true;
}

}  // namespace

bool ResolveInstallFolder(const ProductIdentity& product,
                          const std::string& dir,
                          std::string* folder,
                          std::string* error) {
  if (dir.empty()) {
    *folder = ProgramFilesFolder() + product.brand + "/" + product.name + "/";
    return true;
  }
  if (dir[0] != '/' || HasControlCharacter(dir)) {
    *error = "not an absolute folder: [" + dir + "]";
    return false;
  }
  *folder = WithTrailingSlash(dir);
  return true;
}

bool InstallFiles(const std::map<std::string, std::string>& resources,
                  const std::string& folder,
                  std::vector<std::string>* installed,
                  std::string* error) {
  if (!CreateFolderChain(folder, 0755)) {
    *error = "cannot make the folder " + folder;
    return false;
  }
  // Map order, so files are written in name order; a bad name stops the install with the files
  // before it left in place.
  for (const auto& [entry, bytes] : resources) {
    if (!entry.starts_with(kFilesPrefix))
      continue;
    std::string name = entry.substr(std::string(kFilesPrefix).size());
    if (!IsPlainName(name)) {
      *error = "a product file with a bad name: [" + entry + "]";
      return false;
    }
    if (!WriteProgram(folder + name, bytes, error))
      return false;
    installed->push_back(folder + name);
  }
  // The uninstaller is the running executable's own bytes, written after all product files.
  std::string self;
  if (int code = ReadWholeFile(OwnExecutablePath(), &self)) {
    *error = "cannot read the setup itself: " + ErrnoText(code);
    return false;
  }
  if (!WriteProgram(folder + kUninstallerName, self, error))
    return false;
  installed->push_back(folder + kUninstallerName);
  return true;
}

bool PostInstallProgress(const std::string& window, int percent) {
  char* end = nullptr;
  // "1a2b" gives handle 0x1a2b; "12zz" leaves end on "z" and is refused.
  HWND hwnd = strtoull(window.c_str(), &end, 16);
  // An empty string needs its own test: strtoull consumes nothing and end already points at the
  // terminator.
  if (window.empty() || *end || hwnd == 0 || !IsWindow(hwnd))
    return false;
  return RemotePostMessage(hwnd, kInstallProgressMessage, static_cast<WPARAM>(percent), 0);
}

bool UninstallProduct(const ProductIdentity& product,
                      const std::map<std::string, std::string>& resources,
                      std::string* error) {
  std::string folder = RegisteredFolder(product);
  if (folder.empty()) {
    *error = std::string(product.name) + " is not installed";
    return false;
  }
  folder = WithTrailingSlash(folder);
  // Only names that are product files of this package are deleted; other files and the folder
  // itself stay. Delete results are not checked.
  for (const auto& entry : resources) {
    std::string name = entry.first.substr(std::string(kFilesPrefix).size());
    if (entry.first.starts_with(kFilesPrefix) && IsPlainName(name))
      DeleteFile(folder + name);
  }
  DeleteFile(folder + kUninstallerName);
  // Registry records go after the files, and true is returned whatever the deletes did.
  UnregisterProduct(product);
  return true;
}
