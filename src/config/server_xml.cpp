/*
 * Fetches the server's runtime document and applies it. LoadServerXml builds the document address,
 * asks for a client sign only when that address needs one, and does one GET with a ten-second
 * timeout. ReadRuntimeDocument then fills the RuntimeConfig from "runtime" and merges the bound
 * products from "bind" into the dependents. A reply that does not parse changes nothing. The
 * config report and tracking properties are sent in every case, carrying the request's curl code.
 */
#include "config/server_xml.h"

#include <charconv>

#include "foundation/log.h"
#include "foundation/xml_document.h"
#include "machine/client_sign.h"
#include "machine/system_info.h"
#include "net/curl_request.h"
#include "net/curl_text.h"
#include "platform/clock.h"

namespace {

constexpr int kRequestTimeoutSeconds = 10;

// The leading decimal number of a text, 0 when there is none or it does not
// fit.
int64_t LeadingInt64(const std::string& text) {
  // Skips leading spaces and tabs before parsing. For example, "  1234abc" gives 1234, while "x",
  // an empty text or an overflowing number gives 0. A leading '-' is accepted, but a leading '+'
  // gives 0.
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos)
    return 0;
  int64_t value = 0;
  auto result = std::from_chars(text.data() + start, text.data() + text.size(), value);
  return result.ec == std::errc() ? value : 0;
}

void ReadRuntimeKeys(XmlDocument& doc, int64_t now, RuntimeConfig* runtime) {
  for (const RuntimeKey& key : RuntimeKeys()) {
    // banner_url is skipped here so that it is not stored without its time parameter.
    if (key.value != &RuntimeConfig::banner_url)
      ReadChildText(doc, key.name, runtime->*key.value);
  }
  // Only a banner address this document delivered gets the time: one kept
  // from an earlier document has it already.
  std::string banner;
  // A present but empty banner address is stored empty, with no time added. With now 100,
  // "a/b.png" becomes "a/b.png?_t=100".
  if (ReadChildText(doc, "banner_url", banner))
    runtime->banner_url = banner.empty() ? banner : WithTimeParameter(banner, now);
}

DependentItem ReadBoundItem(XmlDocument& doc) {
  DependentItem item;
  for (auto [name, value] : {
           std::pair{"ProductID", &item.ProductID},
           {"ProductName", &item.ProductName},
           {"ProductExe", &item.ProductExe},
           {"Url_Down", &item.Url_Down},
           {"Url_Downx64", &item.Url_Downx64},
           {"Url_Down_arm64", &item.Url_Down_arm64},
           {"ForceInstall", &item.ForceInstall},
           {"ProductArg", &item.ProductArg},
           {"ProductInstallArg", &item.ProductInstallArg},
           {"ProductInsCmple", &item.ProductInsCmple},
           {"ForkInstall", &item.ForkInstall},
           {"md5", &item.md5},
           {"history_md5_32", &item.history_md5_32},
           {"md5_64", &item.md5_64},
           {"history_md5_64", &item.history_md5_64},
           {"md5_arm64", &item.md5_arm64},
           {"history_md5_arm64", &item.history_md5_arm64},
           {"filesize", &item.filesize},
       })
    ReadChildText(doc, name, *value);
  return item;
}

void AddBoundItem(DependentItem item,
                  std::vector<DependentItem>* dependents,
                  IConfigTelemetry* telemetry) {
  // An earlier dependent with the same ProductID is removed, so the bound item replaces it and
  // moves to the end of the list.
  std::erase_if(*dependents, [&](const DependentItem& d) { return d.ProductID == item.ProductID; });
  int product_id = atoi(item.ProductID.c_str());
  telemetry->RegisterDependent(product_id, item.ForceInstall == "true");
  telemetry->RegisterDependentMd5(product_id, BoundItemMd5List(item));
  dependents->push_back(std::move(item));
}

void ReadBoundItems(XmlDocument& doc,
                    std::vector<DependentItem>* dependents,
                    IConfigTelemetry* telemetry) {
  while (doc.FindChildElement("item")) {
    if (!doc.IntoElement())
      break;
    DependentItem item = ReadBoundItem(doc);
    doc.OutOfElement();
    LOG_INFO("[INFO] LoadServerXml bind.item pid=[%s].", item.ProductID.c_str());
    bool has_url =
        !item.Url_Down.empty() || !item.Url_Downx64.empty() || !item.Url_Down_arm64.empty();
    // Applies the same filter as the embedded list: a ProductID and at least one download address.
    if (!item.ProductID.empty() && has_url)
      AddBoundItem(std::move(item), dependents, telemetry);
  }
}

ConfigReport MakeConfigReport(const RuntimeConfig& r, int curl_code) {
  ConfigReport report;
  report.name = r.name;
  report.exe_name = r.process_name;
  // The package size is the leading number of filesize, so a missing or non-numeric value reports
  // 0.
  report.pkg_size = LeadingInt64(r.filesize);
  report.pkg_url = r.download_url;
  report.pkg_md5 = r.md5;
  report.x64_pkg_url = r.download_url_x64;
  report.x64_pkg_md5 = r.md5_64;
  report.arm64_pkg_url = r.download_url_arm64;
  report.arm64_pkg_md5 = r.md5_arm64;
  report.error_code = curl_code;
  report.error_msg = CurlErrorText(curl_code);
  return report;
}

}  // namespace

std::string WithTimeParameter(const std::string& url, int64_t now) {
  // For example, "u?x=1" with now 5 becomes "u?x=1&_t=5", and "u" becomes "u?_t=5".
  return url + (url.find('?') == std::string::npos ? "?" : "&") + "_t=" + std::to_string(now);
}

bool ReadRuntimeDocument(const std::string& xml,
                         int64_t now,
                         RuntimeConfig* runtime,
                         std::vector<DependentItem>* dependents,
                         IConfigTelemetry* telemetry) {
  XmlDocument doc;
  // A reply cut short or an error page delivers nothing, not half a value.
  if (!doc.SetDocumentBytes(xml)) {
    // An empty reply, such as after a failed request, fails quietly without a warning.
    if (!xml.empty())
      LOG_WARN("[WARN] LoadServerXml, not a document, result=[%s].", doc.GetParseResult().c_str());
    return false;
  }
  if (!doc.FindElement("hvrp") || !doc.FindChildElement("downloader") || !doc.IntoElement())
    return false;
  // The child search goes on from "runtime": a "bind" before it is not seen.
  if (doc.FindChildElement("runtime")) {
    LOG_INFO("[INFO] LoadServerXml downloader.runtime.");
    doc.IntoElement();
    ReadRuntimeKeys(doc, now, runtime);
    doc.OutOfElement();
  }
  if (doc.FindChildElement("bind") && doc.IntoElement()) {
    ReadBoundItems(doc, dependents, telemetry);
    doc.OutOfElement();
  }
  return true;
}

bool LoadServerXml(ProductConfig* config, RuntimeConfig* runtime, const ServerXmlServices& s) {
  NullConfigTelemetry none;
  IConfigTelemetry* telemetry = s.telemetry ? s.telemetry : &none;
  std::string sign;
  // A sign is fetched only when the address goes to the service (AppID or Channel missing) and
  // PrivacyPost is not "1". Otherwise `sign` stays empty.
  bool needs_sign =
      (config->AppID.empty() || config->Channel.empty()) && config->PrivacyPost != "1";
  if (needs_sign)
    sign =
        s.client_sign ? s.client_sign(config->ProductBrand) : GetClientSign(config->ProductBrand);
  std::string url = RuntimeDocumentUrl(*config, s.arch, sign, QueryVersionText(GetOwnVersion()));
  LOG_INFO("[INFO] LoadServerXml, url=[%s].", url.c_str());

  int curl_code = 0;
  // Only the curl code is kept from a failed request. The reply is handed to the reader as it is.
  std::string reply = ns_Drav::CurlRequest(s.tls, ns_Drav::kRequestGet, url, {}, true, false,
                                           std::string(), &curl_code, kRequestTimeoutSeconds);
  // The result is ignored: a document that fails to parse leaves `runtime` and the dependents as
  // they were.
  ReadRuntimeDocument(reply, UnixTimeSeconds(), runtime, &config->dependents, telemetry);

  // The report is sent even when the fetch or parse failed, so it carries the curl code and
  // whatever values `runtime` held before.
  telemetry->ReportConfig(MakeConfigReport(*runtime, curl_code));
  telemetry->SetTrackProperty("serverxmlmd5", RuntimeMd5List(*runtime));
  telemetry->SetTrackProperty("xmlprodcutver", runtime->version);
  telemetry->UpdateTrackingId(config->ProductID);
  return true;
}
