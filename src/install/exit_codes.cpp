/*
 * Maps an installer exit code to a message, a result category, a retry delay and a retry budget,
 * each through the same row lookup in RowOf. Negative codes mean the process was never created,
 * and codes missing from the table fall back to an unknown row. The delay grows by one base per
 * retry and is capped at ten seconds.
 */
#include "install/exit_codes.h"

#include <algorithm>
#include <cstdint>

namespace {

// `delay_base_ms` is the wait before the first retry; each further retry adds one more base.
struct ExitCodeRow {
  int code;
  const char* text;
  int category;
  int delay_base_ms;
};

// Codes 0 to 8 of the packages' installers; every other code is unknown.
constexpr ExitCodeRow kExitCodes[] = {
    {0, "", kResultSuccess, 0},
    {1, "Setup failed to initialize.", kResultFatal, 2000},
    {2,
     "The user clicked Cancel in the wizard before the actual installation started, or chose "
     "\"No\" on the opening \"This will install...\" message box.",
     kResultCancelled, 500},
    {3, "A fatal error occurred while preparing to move to the next installation phase.",
     kResultFatal, 2000},
    {4, "A fatal error occurred during the actual installation process.", kResultFatal, 2000},
    {5,
     "The user clicked Cancel during the actual installation process, or chose Abort at an "
     "Abort-Retry-Ignore box.",
     kResultCancelled, 500},
    {6, "The Setup process was forcefully terminated by the debugger.", kResultFatal, 1000},
    {7, "The Preparing to Install stage determined that Setup cannot proceed with installation.",
     kResultBlocked, 3000},
    {8,
     "The Preparing to Install stage determined that Setup cannot proceed with installation, "
     "and that the system needs to be restarted in order to correct the problem.",
     kResultBlocked, 5000},
};

constexpr ExitCodeRow kNotStarted = {-1, "Installer failed to launch (process not created).",
                                     kResultUnknown, 1000};
constexpr ExitCodeRow kUnknown = {-1, "Unknown error code.", kResultUnknown, 1000};

constexpr int kMaxRetryDelayMs = 10000;

const ExitCodeRow& RowOf(int code) {
  // Checked before the search, so a negative code never reaches the table, whose codes run from 0
  // to 8.
  if (code < 0)
    return kNotStarted;
  for (const ExitCodeRow& row : kExitCodes) {
    if (row.code == code)
      return row;
  }
  return kUnknown;
}

}  // namespace

std::string GetInstallResultText(int code) {
  return RowOf(code).text;
}

int GetInstallResultCategory(int code) {
  return RowOf(code).category;
}

int GetInstallRetryDelay(int code, int retries) {
  // Example: code 4 with 2 retries gives (2 + 1) * 2000 = 6000 ms; negative retries count as 0,
  // and the 64-bit product cannot overflow for a huge retry count.
  int64_t delay = (static_cast<int64_t>(std::max(retries, 0)) + 1) * RowOf(code).delay_base_ms;
  // Example: code 8 with 2 retries gives 15000 ms, which is cut to 10000.
  return static_cast<int>(std::min<int64_t>(delay, kMaxRetryDelayMs));
}

int GetInstallRetryBudget(int code) {
  switch (GetInstallResultCategory(code)) {
    case kResultCancelled:
      return 1;
    case kResultFatal:
      return 2;
    case kResultBlocked:
    case kResultUnknown:
      return 3;
    // Any other category, such as success for code 0, gets no retry.
    default:
      return 0;
  }
}
