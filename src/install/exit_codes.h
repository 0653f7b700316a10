// The packages' installer exit codes: their texts, categories and the base
// of their retry delays.
#ifndef QEL_INSTALL_EXIT_CODES_H_
#define QEL_INSTALL_EXIT_CODES_H_

#include <string>

enum InstallResultCategory : int {
  kResultSuccess = 0,
  kResultCancelled = 1,
  kResultBlocked = 2,
  kResultFatal = 3,
  kResultUnknown = 4,
};

// The text of the code; empty for 0.
std::string GetInstallResultText(int code);
int GetInstallResultCategory(int code);
// (retries + 1) x the code's delay base, at most 10000 ms.
int GetInstallRetryDelay(int code, int retries);
// How many retries the code's category allows: 1 cancelled, 2 fatal,
// 3 blocked and unknown, 0 success.
int GetInstallRetryBudget(int code);

#endif  // QEL_INSTALL_EXIT_CODES_H_
