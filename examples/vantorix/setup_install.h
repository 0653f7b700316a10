// What the setup does to the machine: the product files copied into the
// installation folder, the progress reported to the window that started it,
// and the uninstaller that undoes both.
#ifndef QEL_EXAMPLES_VANTORIX_SETUP_INSTALL_H_
#define QEL_EXAMPLES_VANTORIX_SETUP_INSTALL_H_

#include <map>
#include <string>
#include <vector>

#include "product_identity.h"

// The resource entries that are product files: "FILES/<name>".
constexpr const char* kFilesPrefix = "FILES/";
// The setup's copy in the installation folder, named by the uninstall entry.
constexpr const char* kUninstallerName = "uninstall";

// The installation folder with a trailing "/": `dir` (from /DIR or
// /installpath), or <program files>/<brand>/<name>/ when it is empty. False
// with `error` for a folder that is not absolute or holds a control
// character.
bool ResolveInstallFolder(const ProductIdentity& product,
                          const std::string& dir,
                          std::string* folder,
                          std::string* error);

// Makes `folder` and writes every product file of `resources` into it, each
// replaced at once (a reader sees the old file or the new one) with mode
// 0755, and the setup itself as the uninstaller. `installed` receives the
// paths written. False with `error` at the first failure.
bool InstallFiles(const std::map<std::string, std::string>& resources,
                  const std::string& folder,
                  std::vector<std::string>* installed,
                  std::string* error);

// Posts the progress message (percent in wParam) to the window whose handle
// `window` gives in hexadecimal. False, quietly, when there is no such window.
bool PostInstallProgress(const std::string& window, int percent);

// Removes the product files of `resources` and the uninstaller from the
// registered folder, and the registry records; false with `error` when the
// product is not installed.
bool UninstallProduct(const ProductIdentity& product,
                      const std::map<std::string, std::string>& resources,
                      std::string* error);

#endif  // QEL_EXAMPLES_VANTORIX_SETUP_INSTALL_H_
