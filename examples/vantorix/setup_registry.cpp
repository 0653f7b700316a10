/*
 * Writes, reads and removes the product's two registry records under the local machine root in the
 * 64-bit view: a product key built from brand and title, and an uninstall entry built from title.
 * RegisterProduct fills the product key first and creates the uninstall entry only when every
 * product value was written. RegisteredFolder reads InstallPath back from the product key, and
 * UnregisterProduct deletes both keys.
 */
#include "setup_registry.h"

#include "platform/registry.h"

namespace {

constexpr const char* kUninstallBase = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// A brand B and title T give Software\B\T; the title alone also names the uninstall entry, so two
// products with the same title share that entry.
std::string ProductKey(const ProductIdentity& product) {
  return std::string("Software\\") + product.brand + "\\" + product.title;
}

}  // namespace

bool RegisterProduct(const ProductIdentity& product, const InstallRecord& record) {
  RegKey key;
  if (!key.Create(RegRoot::kLocalMachine, ProductKey(product), RegView::k64))
    return false;
  // The marks last: a record without InstallInfo and InstallDate does not
  // count as installed, so a half-written one never does.
  bool ok = key.WriteDword("PID", static_cast<uint32_t>(product.id)) &&
            key.WriteString("Version", record.version) &&
            key.WriteString("InstallName", record.program) &&
            key.WriteString("InstallPath", record.folder) &&
            key.WriteString("InstallDate", record.date) &&
            key.WriteString("InstallInfo", record.program);
  // Because of the && chain, the uninstall entry is only created once all product values are
  // written. PID goes in as a DWORD in the product key, but as decimal text here.
  RegKey entry;
  return ok &&
         entry.Create(RegRoot::kLocalMachine, kUninstallBase + std::string(product.title),
                      RegView::k64) &&
         entry.WriteString("PID", std::to_string(product.id)) &&
         entry.WriteString("Version", record.version) &&
         entry.WriteString("DisplayName", product.title) &&
         entry.WriteString("InstallLocation", record.folder) &&
         entry.WriteString("UninstallString", record.uninstall);
}

std::string RegisteredFolder(const ProductIdentity& product) {
  RegKey key;
  std::string folder;
  if (key.Open(RegRoot::kLocalMachine, ProductKey(product), RegView::k64))
    key.ReadString("InstallPath", &folder);
  return folder;
}

bool UnregisterProduct(const ProductIdentity& product) {
  // Both deletions are separate statements, so the uninstall entry is deleted even when the
  // product key's deletion fails; the result is true only when both succeed.
  bool product_gone = DeleteRegKey(RegRoot::kLocalMachine, ProductKey(product), RegView::k64);
  bool entry_gone = DeleteRegKey(RegRoot::kLocalMachine,
                                 kUninstallBase + std::string(product.title), RegView::k64);
  return product_gone && entry_gone;
}
