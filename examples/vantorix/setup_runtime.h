// What the prerequisite runtime's setup leaves in the machine registry for
// the installer's runtime check and the checker program: the framework
// setup keys (a version-4 "Full" key and a 2.0 key, each with Install 1 and
// its Version), the 2.0 policy key, and InstallRoot naming the folder that
// holds the runtime's files. Both registry views get them.
#ifndef QEL_EXAMPLES_VANTORIX_SETUP_RUNTIME_H_
#define QEL_EXAMPLES_VANTORIX_SETUP_RUNTIME_H_

#include <string>

// The framework-4 Version text of a package version: "4.8.4084.0" gives
// "4.8.04084".
std::string RuntimeVersionText(const std::string& package_version);

// Writes the keys; `folder` is the runtime's installation folder. False
// when a value could not be written.
bool RegisterRuntime(const std::string& folder, const std::string& package_version);

// Removes them.
void UnregisterRuntime();

#endif  // QEL_EXAMPLES_VANTORIX_SETUP_RUNTIME_H_
