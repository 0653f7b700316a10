// The folder the product goes to, as the folder fields show it.
#ifndef QEL_UI_INSTALL_FOLDER_H_
#define QEL_UI_INSTALL_FOLDER_H_

#include <string>

// base + brand + product folder, each ending in "/"; an empty part is left
// out.
std::string InstallFolderDisplay(const std::string& base,
                                 const std::string& brand,
                                 const std::string& product_folder);

#endif  // QEL_UI_INSTALL_FOLDER_H_
