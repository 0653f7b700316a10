/*
 * Reads the product document embedded as resource "XML/106" into a ProductConfig. LoadLocalXml
 * checks and parses the bytes, finds the "Product" element, then runs three readers in turn:
 * ReadKeys for the top-level values and the folders derived from them, ReadDependents for the
 * "Dependent" items, and ReadClipboard for the clipboard value. It then writes the channel record,
 * resolves the install folder and posts tracking properties. The result is built in a local
 * ProductConfig and moved into the caller's only after every step, so a failed load leaves the
 * caller's config as it was. A missing telemetry sink is replaced by a null one, so the readers
 * never check for null.
 */
#include "config/product_config.h"

#include <cstdlib>

#include "foundation/log.h"
#include "foundation/xml_document.h"
#include "machine/client_sign.h"
#include "machine/save_folder.h"
#include "machine/system_info.h"
#include "platform/known_folders.h"

namespace {

// Reads the block `name` (two values) of the current element; keys may come
// in any order, so the search starts at the first child each time.
void ReadBlock(XmlDocument& doc, const char* name, const char* url_key, UrlBlock* block) {
  doc.ResetChildPosition();
  // An absent block leaves both fields of `block` at their previous values; entering the element
  // makes the two reads below look among the block's own children.
  if (!doc.FindChildElement(name) || !doc.IntoElement())
    return;
  ReadChildText(doc, "OnlyUseLocalUrl", block->OnlyUseLocalUrl);
  ReadChildText(doc, url_key, block->Url);
  // Returning to the "Product" level lets the next read continue from there.
  doc.OutOfElement();
}

// Appends each "item" that has a ProductID and at least one of the three download addresses, in
// document order, and registers it with telemetry.
void ReadDependents(XmlDocument& doc, ProductConfig* c, IConfigTelemetry* telemetry) {
  doc.ResetChildPosition();
  if (!doc.FindChildElement("Dependent") || !doc.IntoElement())
    return;
  while (doc.FindChildElement("item")) {
    if (!doc.IntoElement())
      break;
    DependentItem item;
    ReadChildText(doc, "ProductID", item.ProductID);
    ReadChildText(doc, "ProductName", item.ProductName);
    ReadChildText(doc, "ProductExe", item.ProductExe);
    ReadChildText(doc, "Url_Down", item.Url_Down);
    ReadChildText(doc, "Url_Downx64", item.Url_Downx64);
    ReadChildText(doc, "Url_Down_arm64", item.Url_Down_arm64);
    ReadChildText(doc, "ForceInstall", item.ForceInstall);
    ReadChildText(doc, "ProductArg", item.ProductArg);
    ReadChildText(doc, "ProductInstallArg", item.ProductInstallArg);
    ReadChildText(doc, "ProductInsCmple", item.ProductInsCmple);
    ReadChildText(doc, "ForkInstall", item.ForkInstall);
    // Leaving the item comes before the filter, so a skipped item still returns the cursor to the
    // "Dependent" level.
    doc.OutOfElement();
    LOG_INFO("[INFO] LoadLocalXml, dependent.item pid=[%s].", item.ProductID.c_str());
    bool has_url =
        !item.Url_Down.empty() || !item.Url_Downx64.empty() || !item.Url_Down_arm64.empty();
    if (item.ProductID.empty() || !has_url)
      continue;
    // ForceInstall defaults to "true" in DependentItem, so an item without that key counts as
    // forced. A non-numeric ProductID registers as 0 through atoi.
    telemetry->RegisterDependent(atoi(item.ProductID.c_str()), item.ForceInstall == "true");
    c->dependents.push_back(std::move(item));
  }
  doc.OutOfElement();
}

// Returns the whole clipboard text, keyword included, only when Access is "1", Keyword is
// non-empty, a clipboard is given and its text starts with the keyword. With keyword "QX", the
// text "QX123" is returned and "aQX" gives "".
std::string ReadClipboard(XmlDocument& doc, IClipboard* clipboard) {
  doc.ResetChildPosition();
  if (!doc.FindChildElement("Clipboard") || !doc.IntoElement())
    return {};
  std::string access, keyword, text;
  ReadChildText(doc, "Access", access);
  if (access == "1")
    ReadChildText(doc, "Keyword", keyword);
  doc.OutOfElement();
  // `rfind(keyword, 0) == 0` is a prefix test: it only matches at position 0.
  if (keyword.empty() || !clipboard || !clipboard->GetText(&text) || text.rfind(keyword, 0) != 0)
    return {};
  return text;
}

// Used for the config folder when the services give no save_folder rule.
std::string DefaultSaveFolder(const std::string& brand) {
  MachineVolumes volumes;
  return SaveFolderRules(volumes, MachineSaveFolderPlaces()).GetSaveFolder(brand, false);
}

void ReadKeys(XmlDocument& doc,
              ProductConfig* c,
              const ProductConfigServices& s,
              IConfigTelemetry* telemetry,
              const Endpoints& endpoints) {
  auto read = [&doc](const char* name, std::string& value) { ReadChildText(doc, name, value); };
  read("ProductSkin", c->ProductSkin);
  read("ProductBrand", c->ProductBrand);
  read("ProductName", c->ProductName);
  read("ProductExe", c->ProductExe);
  read("ProductArg", c->ProductArg);
  read("FoldBottom", c->FoldBottom);
  read("ProductInstallArg", c->ProductInstallArg);
  read("ProductInsCmple", c->ProductInsCmple);
  read("CustomInstallPath", c->CustomInstallPath);
  read("PrivacyPost", c->PrivacyPost);
  read("IsAllowInstallAdminPath", c->IsAllowInstallAdminPath);
  // ServerHost is seeded with the endpoint's host before the document is read.
  c->ServerHost = endpoints.server_host;
  read("ServerHost", c->ServerHost);
  // The host gets a trailing '/' so that paths can be appended directly. For example, "host"
  // becomes "host/", while an empty host stays empty.
  if (!c->ServerHost.empty() && c->ServerHost.back() != '/')
    c->ServerHost.push_back('/');
  // The tracking base address is set after the trailing slash is added, so it matches the stored
  // ServerHost.
  telemetry->SetTrackBaseAddress(c->ServerHost);

  // ProductBrand must be read first, because the config folder is derived from it.
  c->ConfigFolder =
      s.save_folder ? s.save_folder(c->ProductBrand) : DefaultSaveFolder(c->ProductBrand);
  LOG_INFO("[INFO] config folder=[%s].", c->ConfigFolder.c_str());
  read("ProductID", c->ProductID);
  // This depends on both ConfigFolder and ProductID, so it must follow them. For example, folder
  // "C:/x/" and ID "42" give "C:/x/QEL_DOWNTASK_42.xml".
  c->RunStateFile = c->ConfigFolder + "QEL_DOWNTASK_" + c->ProductID + ".xml";
  read("AppID", c->AppID);
  read("Channel", c->Channel);
  read("DownloadFirstUrl", c->DownloadFirstUrl);

  ReadBlock(doc, "Downurl", "Url_Down", &c->Downurl);
  // A 32-bit system reads neither extra block, so those blocks stay empty. An arm64 system reads
  // both the arm64 block and the x64 block.
  if (s.arch.is_64bit_system) {
    if (s.arch.is_arm64)
      ReadBlock(doc, "Downurl_arm64", "Url_Down", &c->Downurl_arm64);
    ReadBlock(doc, "Downurl_x64", "Url_Down", &c->Downurl_x64);
  }
  read("InstallTime", c->InstallTime);
  ReadBlock(doc, "Installurl", "Url_Install", &c->Installurl);
  read("Url_License", c->Url_License);
  // A document without Url_License falls back to the endpoint's license page.
  if (c->Url_License.empty())
    c->Url_License = endpoints.license_page;
  for (auto [name, field] : {
           std::pair{"UserAgreementUrl", &c->UserAgreementUrl},
           {"PrivacyAgreementUrl", &c->PrivacyAgreementUrl},
           {"Languages", &c->Languages},
           {"Dotnetminver", &c->Dotnetminver},
           {"Dotneturl", &c->Dotneturl},
           {"AgreeUserLicense", &c->AgreeUserLicense},
           {"StartupProduct", &c->StartupProduct},
           {"Url_Jump", &c->Url_Jump},
           {"InstallErrorUrl", &c->InstallErrorUrl},
           {"InstallSalvageTitle", &c->InstallSalvageTitle},
           {"InstallSalvageContent", &c->InstallSalvageContent},
           {"NotSupportWin32", &c->NotSupportWin32},
           {"SceneCode", &c->SceneCode},
           {"BannerImg", &c->BannerImg},
           {"AllowRunTimeInstall", &c->AllowRunTimeInstall},
           {"IsDelInstaller", &c->IsDelInstaller},
           {"InstallerStorageDirectory", &c->InstallerStorageDirectory},
           {"InstallationConfirmation", &c->InstallationConfirmation},
       })
    read(name, *field);
}

// Starts from the Program Files folder that matches the system's bitness, then replaces it with
// the custom install path when GetCustomInstallPath returns a non-empty one. ProductID,
// ProductBrand and CustomInstallPath must already be read.
void ApplyInstallFolderRule(ProductConfig* c, const ProductConfigServices& s) {
  ProgramFilesFolders program_files = GetProgramFilesFolders(s.arch);
  c->DefaultInstallFolder =
      s.arch.is_64bit_system ? program_files.folder64 : program_files.folder32;
  InstalledProducts installed(c->ProductBrand, s.related_ids);
  int product_id = atoi(c->ProductID.c_str());
  CustomInstallPathInputs in;
  in.local_path = c->CustomInstallPath;
  in.brand = c->ProductBrand;
  // The lambda captures the locals `installed` and `product_id` by reference, so it is only valid
  // during the GetCustomInstallPath call below.
  in.installed_path = [&] { return installed.GetInstalledPath(product_id); };
  in.local_app_data = ShellUserLocalAppData;
  std::string custom = GetCustomInstallPath(in);
  if (!custom.empty())
    c->DefaultInstallFolder = custom;
}

}  // namespace

bool LoadLocalXml(ProductConfig* config, const ProductConfigServices& services) {
  LOG_INFO("[INFO] LoadLocalXml");
  std::string bytes;
  // A reader given in the services replaces reading from the program's own executable.
  ResourceStatus status = services.read_resource ? services.read_resource("XML/106", &bytes)
                                                 : ReadOwnResource("XML/106", &bytes);
  // A missing resource and an empty or unreadable one are logged separately. Both fail before any
  // parsing.
  if (status == ResourceStatus::kMissing) {
    LOG_ERROR("[ERROR] LoadLocalXml, find failed!");
    return false;
  }
  if (status != ResourceStatus::kOk || bytes.empty()) {
    LOG_ERROR("[ERROR] LoadLocalXml, size error!");
    return false;
  }
  XmlDocument doc;
  if (!doc.SetDocumentBytes(bytes)) {
    LOG_ERROR("[ERROR] LoadLocalXml err 3");
    return false;
  }
  if (!doc.FindElement("Product")) {
    LOG_ERROR("[ERROR] LoadLocalXml, not find product.");
    return false;
  }
  // `none` lives until this function returns, and the telemetry pointer is used only within this
  // call.
  NullConfigTelemetry none;
  IConfigTelemetry* telemetry = services.telemetry ? services.telemetry : &none;
  const Endpoints& endpoints = services.endpoints ? *services.endpoints : GetEndpoints();
  ProductConfig c;
  ReadKeys(doc, &c, services, telemetry, endpoints);
  ReadDependents(doc, &c, telemetry);
  c.ClipboardValue = ReadClipboard(doc, services.clipboard);

  // Runs after ReadKeys because it needs AppID, Channel and ProductID.
  WriteChannelRecord(c.AppID, c.Channel, c.ProductID);
  ApplyInstallFolderRule(&c, services);

  std::string sign = GetClientSign(c.ProductBrand);
  telemetry->SetTrackProperty("product_id", c.ProductID);
  telemetry->SetTrackProperty("client_sign", sign);
  telemetry->SetTrackProperty("channel", c.Channel);
  telemetry->SetTrackProperty("defchannel", ReadDefaultChannel());
  telemetry->SetTrackProperty("scene_code", c.SceneCode);
  telemetry->PostProductSeries(c.ProductID, sign);
  *config = std::move(c);
  return true;
}
