// The prerequisite runtime: whether the machine has the framework version a
// product needs, read from the registry and, for version 2.0, answered by a
// small checker program that the installer carries in its resources.
#ifndef QEL_INSTALL_PREREQUISITES_H_
#define QEL_INSTALL_PREREQUISITES_H_

#include <string>
#include <vector>

#include "config/endpoints.h"

// The checker and its configuration, as resources and as written out.
constexpr const char* kCheckerResource = "EXE/105";
constexpr const char* kCheckerConfigResource = "XML/109";
constexpr const char* kCheckerFileName = "NFWCHK.exe";
constexpr const char* kCheckerConfigFileName = "NFWCHK.exe.config";
constexpr int kCheckerLimitMs = 20000;

struct RuntimeCheckOptions {
  // Where the checker is written; default: the private temporary folder.
  std::string folder;
  ResourceReader read_resource;  // default: the own executable
  int checker_limit_ms = kCheckerLimitMs;
  // The system's major version as the checker's choice of runner sees it;
  // this system always counts as a current one.
  int system_major_version = 6;
};

// True when no runtime package is needed for `min_version` ("4.5"): empty,
// or installed by the registry; for exactly "2.0" the checker's verdict
// replaces the registry's.
bool IsDotNetReady(const std::string& min_version, const RuntimeCheckOptions& options);

// The registry's answer: a framework key under HKLM "Software\Microsoft\NET
// Framework Setup\NDP" of major 2 to 4, installed, with a minor version high
// enough. Minimums of another major are never installed.
bool IsDotNetInstalled(const std::string& min_version);

// The 2.0 runtime's policy key and a non-empty InstallRoot.
bool IsDotNet2Registered();

// Runs the checker (argv[0] its path); true when it exits with 0 within
// `limit_ms`. A checker still running then is killed and counts as failed.
bool RunChecker(const std::vector<std::string>& argv, int limit_ms = kCheckerLimitMs);

// RunChecker with the runtime told to show no dialog (NoGuiFromShim), only
// when the 2.0 runtime is registered; the value is put back afterwards.
bool RunCheckerQuietly(const std::vector<std::string>& argv, int limit_ms = kCheckerLimitMs);

#endif  // QEL_INSTALL_PREREQUISITES_H_
