// The installer's entry point.
#include <string>
#include <vector>

#include "app/silent_mode.h"
#include "app/startup.h"
#include "config/endpoints.h"
#include "service/service_client.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const Endpoints& endpoints = GetEndpoints();
  ServiceSettings service;
  service.primary_base = endpoints.service_primary;
  service.secondary_base = endpoints.service_secondary;
  ServiceClient client(service);

  StartupOptions options;
  options.config_services.related_ids = [&client](int product_id, const std::string& client_sign) {
    return client.strategy().GetRelationProductIds(product_id, client_sign);
  };
  options.run_silent = [&client](InstallerState& state, LanguageTable& texts) {
    return RunSilentMode(state, texts, client);
  };
  PlaceholderUiHost ui;
  InstallerState state;
  return RunInstaller(args, ui, options, &state);
}
