// Starting a program for the desktop user, the way a desktop shell would:
// an argument vector (never a shell line), as the user of the graphical
// session with that user's environment, so that an elevated installer never
// runs a product or a browser as root. Nothing waits for the program, and it
// never stays behind as a zombie of ours.
#ifndef QEL_PLATFORM_DESKTOP_LAUNCH_H_
#define QEL_PLATFORM_DESKTOP_LAUNCH_H_

#include <sys/types.h>

#include <string>
#include <vector>

struct DesktopLaunch {
  // argv[0] is searched on the user's PATH when it holds no "/".
  std::vector<std::string> argv;
  std::string working_folder;  // empty: the caller's, or the user's home for another user
};

struct DesktopLaunchResult {
  int error = 0;  // errno of the failing step; 0 when the program runs
  pid_t pid = 0;  // the started program
};

// Starts the program in a session of its own, with standard input from
// /dev/null and the other descriptors of this process closed. The program
// is exec'd by a grandchild whose parent ends at once, so it is reaped by
// the system rather than by us.
DesktopLaunchResult LaunchForDesktopUser(const DesktopLaunch& launch);

#endif  // QEL_PLATFORM_DESKTOP_LAUNCH_H_
