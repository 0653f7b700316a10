/*
 * Provides the addresses of the outside services. Built-in local defaults are overridden element
 * by element from an "Endpoints" XML document, and the executable's own resource is parsed once
 * for the process.
 */
#include "config/endpoints.h"

#include "foundation/log.h"
#include "foundation/xml_document.h"

Endpoints DefaultEndpoints() {
  Endpoints e;
  e.service_primary = "http://127.0.0.1:18080/api";
  e.service_secondary = "http://127.0.0.1:18080/api";
  e.server_host = "http://127.0.0.1:18080/";
  e.license_page = "http://127.0.0.1:18080/pages/license.html";
  e.httpdns_primary = "http://127.0.0.1:18081/";
  e.httpdns_secondary = "http://127.0.0.1:18081/";
  e.analytics_collector = "http://127.0.0.1:18082/sa";
  e.analytics_collector_secondary = "http://127.0.0.1:18082/sa";
  e.product_web_service = "http://127.0.0.1:18080/";
  return e;
}

Endpoints ParseEndpoints(std::string_view xml) {
  Endpoints e = DefaultEndpoints();
  XmlDocument doc;
  // An empty, unparsable or rootless document returns the defaults unchanged.
  if (xml.empty() || !doc.SetDocumentBytes(xml) || !doc.FindElement("Endpoints"))
    return e;
  ReadChildText(doc, "ServiceBase", e.service_primary);
  ReadChildText(doc, "ServiceBaseSecondary", e.service_secondary);
  ReadChildText(doc, "ServerHost", e.server_host);
  ReadChildText(doc, "LicensePage", e.license_page);
  ReadChildText(doc, "HttpDnsPrimary", e.httpdns_primary);
  ReadChildText(doc, "HttpDnsSecondary", e.httpdns_secondary);
  ReadChildText(doc, "AnalyticsCollector", e.analytics_collector);
  ReadChildText(doc, "AnalyticsCollectorSecondary", e.analytics_collector_secondary);
  ReadChildText(doc, "ProductWebService", e.product_web_service);
  // ca_bundle has no built-in default; it stays empty unless the document names a file.
  ReadChildText(doc, "CaBundle", e.ca_bundle);
  return e;
}

const Endpoints& GetEndpoints() {
  // A function-local static initialised once (thread-safe since C++11); every later call returns
  // the same object.
  static const Endpoints endpoints = [] {
    std::string xml;
    ResourceStatus status = ReadOwnResource(kEndpointsResource, &xml);
    // Only an unreadable resource is logged; any other status other than kOk falls back to the
    // defaults without a message.
    if (status == ResourceStatus::kUnreadable)
      LOG_WARN("[WARN] endpoints resource unreadable, using the built-in addresses.");
    return ParseEndpoints(status == ResourceStatus::kOk ? xml : std::string());
  }();
  return endpoints;
}
