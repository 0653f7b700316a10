// What the companion's setup does beyond installing: it records the host
// information file the installer hands it (/HOSTINFOPATH) in its setup
// record, one JSON line per run, and starts its program after installing
// unless told /NOTRUN.
#ifndef QEL_EXAMPLES_VANTORIX_SETUP_COMPANION_H_
#define QEL_EXAMPLES_VANTORIX_SETUP_COMPANION_H_

#include <cstdint>
#include <string>

#include "product_identity.h"
#include "setup_options.h"

// {"time": <seconds>, "notrun": 0|1, "hostinfopath": <path>, "hostinfo":
// <the file's text>} and, when the file could not be read, "hostinfoerror".
std::string HostInfoRecordLine(int64_t time,
                               const SetupOptions& options,
                               const std::string& content,
                               const std::string& read_error);

// Reads the file and appends the line to the product's setup record.
// Returns 0 or the errno value of a failed append.
int RecordHostInfo(const ProductIdentity& product, const SetupOptions& options);

// Starts the installed program in a session of its own, not waited for.
bool StartInstalledProgram(const std::string& program, std::string* error);

#endif  // QEL_EXAMPLES_VANTORIX_SETUP_COMPANION_H_
