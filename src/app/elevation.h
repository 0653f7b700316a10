// Asking for administrator rights at start-up: a copy started without them
// in a desktop session starts itself again through pkexec and ends with
// that copy's exit code.
#ifndef QEL_APP_ELEVATION_H_
#define QEL_APP_ELEVATION_H_

#include <string>
#include <vector>

#include "app/command_line.h"
#include "platform/elevation.h"

// Whether to start again elevated: not root, not already such a copy (the
// marker variable), a graphical session to ask in (DISPLAY or
// WAYLAND_DISPLAY), and not a run without a window (silent or fork mode).
bool ShouldElevate(const ArgumentMap& args,
                   const std::vector<std::string>& environment,
                   bool elevated);

struct ElevationSetup {
  std::string pkexec = kPkexecPath;
  std::string executable;                // this program, absolute
  std::vector<std::string> environment;  // this process's
  bool elevated = false;
};

// Starts the installer again through pkexec when ShouldElevate says so and
// waits for it. True when that copy ran, with its exit code in
// `exit_code`; false when nothing ran (not wanted, no pkexec, or the prompt
// was refused), and the caller goes on without the rights.
bool RelaunchIfWanted(const ElevationSetup& setup,
                      const std::vector<std::string>& args,
                      const ArgumentMap& parsed,
                      int* exit_code);

#endif  // QEL_APP_ELEVATION_H_
