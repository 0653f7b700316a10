/*
 * Copies the HTTP-DNS address pair into the engine context, and the CA bundle only when one is
 * set.
 */
#include "config/engine_endpoints.h"

void ConfigureEngineEndpoints(const Endpoints& endpoints, ns_Drav::EngineContext* context) {
  context->httpDns = {endpoints.httpdns_primary, endpoints.httpdns_secondary};
  if (!endpoints.ca_bundle.empty())
    context->tls.caBundle = endpoints.ca_bundle;
}
