// The download engine's share of the service addresses.
#ifndef QEL_CONFIG_ENGINE_ENDPOINTS_H_
#define QEL_CONFIG_ENGINE_ENDPOINTS_H_

#include "config/endpoints.h"

// Points the engine's HTTP-DNS queries at the endpoints' addresses.
void ConfigureEngineEndpoints(const Endpoints& endpoints);

#endif  // QEL_CONFIG_ENGINE_ENDPOINTS_H_
