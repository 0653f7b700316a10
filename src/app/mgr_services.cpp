/*
 * Copies what start-up loaded into QelMgrServices and points it at the caller's telemetry, service
 * and run state, which must outlive the returned services. The same telemetry serves both as the
 * telemetry and as the config telemetry. The related_ids step captures the service by reference
 * and asks its strategy for related product ids.
 */
#include "app/mgr_services.h"

QelMgrServices MakeMgrServices(InstallerState& state,
                               ServiceClient& service,
                               InstallerTelemetry& telemetry) {
  QelMgrServices services;
  services.telemetry = &telemetry;
  services.config_telemetry = &telemetry;
  services.config = state.config;
  services.run_state = &state.run_state;
  services.fork_mode = state.fork_mode;
  services.host_version = state.host_version;
  services.host_window = state.host_window;
  services.engine_context = state.engine;
  services.service = &service;
  services.related_ids = [&service](int product_id, const std::string& client_sign) {
    return service.strategy().GetRelationProductIds(product_id, client_sign);
  };
  return services;
}
