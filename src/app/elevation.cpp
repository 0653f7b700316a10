/*
 * Decides whether to start the installer again through pkexec, and does so. ShouldElevate rules
 * out a process that is already elevated, a marked copy, and silent or fork mode, then requires a
 * graphical session. RelaunchIfWanted asks it, then either passes on the elevated copy's exit code
 * or lets the caller go on without the rights.
 */
#include "app/elevation.h"

#include "foundation/log.h"
#include "platform/desktop_user.h"

bool ShouldElevate(const ArgumentMap& args,
                   const std::vector<std::string>& environment,
                   bool elevated) {
  // A non-empty marker variable counts as already being a relaunched copy, which keeps a copy from
  // starting yet another one.
  if (elevated || !EnvironmentValue(environment, kElevatedVariable).empty())
    return false;
  if (IsSilentMode(args) || IsForkMode(args))
    return false;
  return HasGraphicalSession(environment);
}

bool RelaunchIfWanted(const ElevationSetup& setup,
                      const std::vector<std::string>& args,
                      const ArgumentMap& parsed,
                      int* exit_code) {
  if (!ShouldElevate(parsed, setup.environment, setup.elevated))
    return false;
  LOG_INFO("[INFO] not elevated, start again through pkexec.");
  ElevationResult result =
      RelaunchElevated({setup.pkexec, setup.executable, args, setup.environment});
  switch (result.status) {
    case ElevationStatus::kExited:
      LOG_INFO("[INFO] elevated copy exit code=[%d].", result.exit_code);
      *exit_code = result.exit_code;
      return true;
    // After a refusal, exit_code is left untouched and the caller goes on without the rights.
    case ElevationStatus::kRefused:
      LOG_WARN("[WARN] pkexec refused, code=[%d].", result.exit_code);
      return false;
    case ElevationStatus::kStartFailed:
      // A failed start leaves the switch and ends in the error log and false below.
      break;
  }
  LOG_ERROR("[ERROR] pkexec failed! err=[%d]", result.error);
  return false;
}
