// The installer's entry point.
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/crash_reporting.h"
#include "app/elevation.h"
#include "app/silent_mode.h"
#include "app/startup.h"
#include "app/window_ui_host.h"
#include "config/endpoints.h"
#include "platform/desktop_user.h"
#include "platform/known_folders.h"
#include "platform/process.h"
#include "service/service_client.h"
#include "telemetry/installer_telemetry.h"

int main(int argc, char** argv) {
  // Drops the program name, as ParseCommandLine and RunInstaller expect.
  std::vector<std::string> args(argv + 1, argv + argc);
  const Endpoints& endpoints = GetEndpoints();
  ServiceSettings service;
  service.primary_base = endpoints.service_primary;
  service.secondary_base = endpoints.service_secondary;
  service.tls.caBundle = endpoints.ca_bundle;
  ServiceClient client(service);
  // The log this copy writes, uploaded with its error reports.
  ArgumentMap given = ParseCommandLine(args);
  bool fork_mode = IsForkMode(given);
  std::string log = GetPrivateTempFolder() + (fork_mode ? "hvForkQEL.log" : "hvQEL.log");
  InstallerTelemetry telemetry(SystemTelemetrySettings(endpoints, log));
  static CrashScene crash;  // the handler may run until the very end
  crash.telemetry = &telemetry;

  StartupOptions options;
  options.config_services.telemetry = &telemetry;
  // The handler is installed only when RunInstaller calls this step. The lambda needs no capture
  // because crash is static.
  options.install_crash_handler = [] { InstallCrashReporting(&crash); };
  // client, elevation and telemetry are captured by reference, so these steps are valid only while
  // main is running.
  options.config_services.related_ids = [&client](int product_id, const std::string& client_sign) {
    return client.strategy().GetRelationProductIds(product_id, client_sign);
  };
  ElevationSetup elevation;
  elevation.executable = OwnExecutablePath();
  elevation.environment = OwnEnvironment();
  elevation.elevated = IsElevated();
  options.relaunch_elevated = [&elevation](const std::vector<std::string>& all,
                                           const ArgumentMap& parsed, int* code) {
    return RelaunchIfWanted(elevation, all, parsed, code);
  };
  options.run_silent = [&client, &telemetry](InstallerState& state, LanguageTable& texts) {
    return RunSilentMode(state, texts, client, telemetry, crash);
  };
  WindowUiHost ui(client, telemetry, crash);
  // The clipboard is offered only when a window will be shown, that is outside silent and fork
  // mode.
  if (!IsSilentMode(given) && !fork_mode)
    options.config_services.clipboard = &ui.clipboard();
  InstallerState state;
  int code = RunInstaller(args, ui, options, &state);
  // Clearing this before telemetry is destroyed at return makes a later crash skip the report,
  // since the report step checks for null.
  crash.telemetry = nullptr;
  return code;
}
