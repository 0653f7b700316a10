// Silent mode's wiring: the orchestrator built from what start-up loaded,
// the job without a window, and the stop signals that cancel it.
#ifndef QEL_APP_SILENT_MODE_H_
#define QEL_APP_SILENT_MODE_H_

#include "app/crash_reporting.h"
#include "app/startup.h"
#include "config/language_table.h"
#include "service/service_client.h"

// Runs the job; returns the process's exit code. Telemetry is enabled as
// the window would enable it; `crash` learns of the orchestrator.
int RunSilentMode(InstallerState& state,
                  LanguageTable& texts,
                  ServiceClient& service,
                  InstallerTelemetry& telemetry,
                  CrashScene& crash);

// The installers' language: "Lang" when given, else the machine's. False
// for a Lang value that is not a plain code (letters, digits, "-", "_", at
// most 16).
bool ChooseSilentLanguage(const ArgumentMap& args, const LanguageTable& texts, std::string* code);

// The fork copy's installer language: the host's when it is a plain code,
// else the machine's.
std::string ForkLanguage(const std::string& host_lang, const LanguageTable& texts);

#endif  // QEL_APP_SILENT_MODE_H_
