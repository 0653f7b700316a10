/*
 * Builds the address of the runtime document a product fetches. When the config names both an app
 * ID and a channel, the address is a static file beside the package URL. Otherwise it is a query
 * to the server host carrying the client sign, product, own version, scene code and a platform
 * name derived from the machine's architecture.
 */
#include <array>

#include "config/server_xml.h"
#include "machine/system_info.h"
#include "net/curl_text.h"
#include "service/service_endpoints.h"

const char* PlatformName(const MachineArch& arch) {
  if (arch.is_arm64)
    return "win_arm64";
  // Neither arm64 nor a 64-bit system leaves the 32-bit x86 name.
  return arch.is_64bit_system ? "win_x64" : "win_x86";
}

std::string QueryVersionText(const std::string& file_version) {
  if (file_version.empty())
    return "4.5.14";
  std::array<int, 4> parts = ParseVersion(file_version);
  // Only the first three of the four parsed parts are joined; the fourth is dropped.
  return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]);
}

std::string RuntimeDocumentUrl(const ProductConfig& config,
                               const MachineArch& arch,
                               const std::string& client_sign,
                               const std::string& own_version) {
  if (!config.AppID.empty() && !config.Channel.empty()) {
    const std::string& package = config.Downurl.Url;
    // The package URL is cut at its last slash, so ".../dir/pkg.exe" keeps ".../dir"; with no
    // slash the whole URL is kept.
    size_t slash = package.rfind('/');
    return package.substr(0, slash == std::string::npos ? package.size() : slash) +
           kStaticRuntimeFolder + EscapeUrlValue(config.AppID) + "_" +
           EscapeUrlValue(config.Channel) + ".xml";
  }
  // With PrivacyPost "1" the sign is sent as an empty value, so the query keeps the same fields.
  std::string sign = config.PrivacyPost == "1" ? std::string() : client_sign;
  return config.ServerHost + kRuntimePath + "?client_sign=" + EscapeUrlValue(sign) +
         "&product_id=" + EscapeUrlValue(config.ProductID) + "&qel=" + EscapeUrlValue(own_version) +
         "&scene_code=" + EscapeUrlValue(config.SceneCode) + "&platform=" + PlatformName(arch);
}
