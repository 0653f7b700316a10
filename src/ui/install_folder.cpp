/*
 * Joins the folder parts; e.g. ("/opt", "", "App") gives "/opt/App/".
 */
#include "ui/install_folder.h"

std::string InstallFolderDisplay(const std::string& base,
                                 const std::string& brand,
                                 const std::string& product_folder) {
  std::string text;
  for (const std::string* part : {&base, &brand, &product_folder}) {
    if (part->empty())
      continue;
    text += *part;
    if (text.back() != '/')
      text += '/';
  }
  return text;
}
