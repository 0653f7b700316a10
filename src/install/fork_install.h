// The fork install's pieces: the command that starts the second, hidden
// copy of the installer for the dependents marked ForkInstall, and the host
// information file that copy hands the companion product.
#ifndef QEL_INSTALL_FORK_INSTALL_H_
#define QEL_INSTALL_FORK_INSTALL_H_

#include <cstdint>
#include <string>
#include <vector>

struct ForkCommand {
  std::vector<std::string> argv;  // what the child is started with
  std::string text;               // what the log shows
};

// `exe` OnlyForkInstallDependent=1 HostLang=`lang` HostVersion=`version`
// HostHwnd=`window` (decimal), each one element of the vector. The text
// quotes the program, and a value with a blank or a quote.
ForkCommand BuildForkCommand(const std::string& exe,
                             const std::string& lang,
                             const std::string& version,
                             uint64_t window);

struct HostInfo {
  std::string product_id;
  std::string product_version;  // the host's
  std::string own_version;      // the installer's
  std::string select_lang;
};

// One JSON object without blanks: "product_id", "prodcutver", "qelversion"
// and "selectlang", in this order, each a string.
std::string HostInfoText(const HostInfo& info);

// `folder` + "qel_fork_lumo_" + `timestamp` + ".txt".
std::string HostInfoPath(const std::string& folder, const std::string& timestamp);

// Writes `text` to `path`, replacing the file whole; a link in its place is
// refused, never followed. False (logged) when it could not be written.
bool WriteHostInfo(const std::string& path, const std::string& text);

// Starts the fork child hidden: a session of its own and no terminal
// (standard streams on /dev/null); not waited for, reaped when it ends.
bool StartForkChild(const std::vector<std::string>& argv);

#endif  // QEL_INSTALL_FORK_INSTALL_H_
