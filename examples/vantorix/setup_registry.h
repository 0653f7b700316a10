// The product's records in the machine registry (64-bit view), as the
// installer looks for them: HKLM\Software\<brand>\<title> and the uninstall
// entry HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\<title>.
#ifndef QEL_EXAMPLES_VANTORIX_SETUP_REGISTRY_H_
#define QEL_EXAMPLES_VANTORIX_SETUP_REGISTRY_H_

#include <string>

#include "product_identity.h"

struct InstallRecord {
  std::string version;    // the package's
  std::string folder;     // with a trailing "/"
  std::string program;    // folder + the product's name
  std::string uninstall;  // command line of the uninstall entry
  std::string date;       // "%Y%m%d"
};

// Writes both keys; false when a value could not be written.
bool RegisterProduct(const ProductIdentity& product, const InstallRecord& record);

// The folder of the product's record; empty when there is none.
std::string RegisteredFolder(const ProductIdentity& product);

// Removes both keys.
bool UnregisterProduct(const ProductIdentity& product);

#endif  // QEL_EXAMPLES_VANTORIX_SETUP_REGISTRY_H_
