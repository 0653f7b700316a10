/*
 * Checks that a new engine context starts with the application's default HTTP DNS endpoints, and
 * that ConfigureEngineEndpoints copies the endpoints parsed from an XML document into it.
 */
#include "config/engine_endpoints.h"

#include <gtest/gtest.h>

TEST(EngineEndpoints, TheEngineAsksTheHttpDnsServiceOfTheResource) {
  // The engine's own defaults are the application's.
  ns_Drav::EngineContext context;
  Endpoints defaults = DefaultEndpoints();
  EXPECT_EQ(context.httpDns.primary, defaults.httpdns_primary);
  EXPECT_EQ(context.httpDns.secondary, defaults.httpdns_secondary);

  ConfigureEngineEndpoints(
      ParseEndpoints("<Endpoints><HttpDnsPrimary>https://dns1.example/</HttpDnsPrimary>"
                     "<HttpDnsSecondary>https://dns2.example/</HttpDnsSecondary></Endpoints>"),
      &context);
  EXPECT_EQ(context.httpDns.primary, "https://dns1.example/");
  EXPECT_EQ(context.httpDns.secondary, "https://dns2.example/");
  // No CaBundle element was given, so the bundle field stays empty.
  EXPECT_EQ(context.tls.caBundle, "");  // the system's

  // The second document names only CaBundle; the test checks only that field.
  ConfigureEngineEndpoints(ParseEndpoints("<Endpoints><CaBundle>/w/ca.pem</CaBundle></Endpoints>"),
                           &context);
  EXPECT_EQ(context.tls.caBundle, "/w/ca.pem");
}
