// The result of starting a program or opening a page, in the convention of
// the shell's launch call that the reports keep: a value above 32 for
// success, small codes for the failures.
#ifndef QEL_INSTALL_LAUNCH_RESULT_H_
#define QEL_INSTALL_LAUNCH_RESULT_H_

#include <string>

constexpr int kLaunchStarted = 42;
constexpr int kLaunchNoHandler = 31;

inline bool LaunchSucceeded(int code) {
  return code > 32;
}

// The code for the errno value of a failed start (ENOENT 2, ENOTDIR 3,
// EACCES 5, ENOMEM 8 ...). `opener`: the program was the system's URL
// opener, whose absence means that nothing handles the address (31).
int LaunchCodeOfError(int error, bool opener);

// The words for a code: empty above 32, "Unknown error" for codes of no
// meaning.
std::string LaunchResultText(int code);

#endif  // QEL_INSTALL_LAUNCH_RESULT_H_
