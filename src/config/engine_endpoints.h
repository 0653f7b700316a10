// The download engine's share of the service addresses.
#ifndef QEL_CONFIG_ENGINE_ENDPOINTS_H_
#define QEL_CONFIG_ENGINE_ENDPOINTS_H_

#include "config/endpoints.h"
#include "engine/engine_context.h"

// Points the HTTP-DNS queries of an engine with `context` at the endpoints'
// addresses.
void ConfigureEngineEndpoints(const Endpoints& endpoints, ns_Drav::EngineContext* context);

#endif  // QEL_CONFIG_ENGINE_ENDPOINTS_H_
