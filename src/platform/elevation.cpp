/*
 * Builds and runs the pkexec command that restarts this program as root. ElevationVariables picks
 * the session, locale and sysroot variables from the caller's environment and adds the elevated
 * marker. ElevationCommand puts these as NAME=value arguments of /usr/bin/env, between pkexec and
 * the executable. RelaunchElevated checks the paths, spawns the command, waits, and maps pkexec's
 * refusal codes to kRefused.
 */
#include "platform/elevation.h"

#include <unistd.h>

#include <cerrno>

#include "platform/desktop_user.h"
#include "platform/process.h"

namespace {

constexpr const char* kEnvPath = "/usr/bin/env";

// pkexec's codes for a dismissed prompt and a refusal.
constexpr int kPkexecDismissed = 126;
constexpr int kPkexecNotAuthorised = 127;

// Each is copied only when not empty. XAUTHORITY may also be added by the home fallback.
const char* const kPassed[] = {
    "DISPLAY",     "WAYLAND_DISPLAY", "XAUTHORITY", "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS",
    "LANG",        "LANGUAGE",        "LC_ALL",     "LC_MESSAGES",     "LC_CTYPE",
    "QEL_SYSROOT",
};

// Both paths absolute, so nothing is searched on PATH; and env(1) takes
// every leading argument with a "=" for a variable, so an executable path
// with one would never run.
bool UsablePaths(const ElevationRequest& request) {
  return !request.pkexec.empty() && request.pkexec[0] == '/' && !request.executable.empty() &&
         request.executable[0] == '/' && request.executable.find('=') == std::string::npos;
}

}  // namespace

std::vector<std::string> ElevationVariables(const std::vector<std::string>& environment) {
  // The marker always comes first, even when nothing else is passed.
  std::vector<std::string> vars = {std::string(kElevatedVariable) + "=1"};
  for (const char* name : kPassed) {
    std::string value = EnvironmentValue(environment, name);
    if (!value.empty())
      vars.push_back(std::string(name) + "=" + value);
  }
  std::string home = EnvironmentValue(environment, "HOME");
  // Only with DISPLAY set, no XAUTHORITY and an absolute HOME. Example: HOME=/home/u gives
  // /home/u/.Xauthority, kept if it is readable.
  if (!EnvironmentValue(environment, "DISPLAY").empty() &&
      EnvironmentValue(environment, "XAUTHORITY").empty() && !home.empty() && home[0] == '/') {
    std::string cookie = home + (home.back() == '/' ? "" : "/") + ".Xauthority";
    if (access(cookie.c_str(), R_OK) == 0)
      vars.push_back("XAUTHORITY=" + cookie);
  }
  return vars;
}

std::vector<std::string> ElevationCommand(const ElevationRequest& request) {
  std::vector<std::string> argv = {request.pkexec, kEnvPath};
  for (std::string& var : ElevationVariables(request.environment))
    argv.push_back(std::move(var));
  argv.push_back(request.executable);
  argv.insert(argv.end(), request.args.begin(), request.args.end());
  return argv;
}

ElevationResult RelaunchElevated(const ElevationRequest& request) {
  ElevationResult result;
  if (!UsablePaths(request)) {
    result.error = EINVAL;
    return result;
  }
  pid_t pid = 0;
  // A failed spawn leaves the status at kStartFailed with the error the spawn reported.
  if (!SpawnProcess(ElevationCommand(request), SpawnOptions(), &pid, &result.error))
    return result;
  // A wait that does not end in kExited also leaves kStartFailed, with errno.
  if (WaitProcess(pid, -1, &result.exit_code) != WaitResult::kExited) {
    result.error = errno;
    result.exit_code = -1;
    return result;
  }
  // An elevated copy that itself exits with 126 or 127 is reported as kRefused too.
  bool refused = result.exit_code == kPkexecDismissed || result.exit_code == kPkexecNotAuthorised;
  result.status = refused ? ElevationStatus::kRefused : ElevationStatus::kExited;
  return result;
}
