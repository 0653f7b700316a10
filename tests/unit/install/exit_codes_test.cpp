/*
 * Tests the table that turns an installer exit code into a message, a result category, a retry
 * budget and a delay before each retry. Codes 0 to 8 each have their own text. Larger codes share
 * the unknown text, and negative codes share the launch-failure text. Both of those groups fall in
 * kResultUnknown.
 */
#include "install/exit_codes.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

TEST(ExitCodes, TextCategoryAndBudgetOfEachCode) {
  const std::string not_started = "Installer failed to launch (process not created).";
  const std::string unknown = "Unknown error code.";
  // In every row the budget follows the category: success 0, cancelled 1, fatal 2, blocked and
  // unknown 3.
  struct Case {
    int code;
    std::string text;
    int category;
    int budget;
  } cases[] = {
      {0, "", kResultSuccess, 0},
      {1, "Setup failed to initialize.", kResultFatal, 2},
      {2,
       "The user clicked Cancel in the wizard before the actual installation started, or chose "
       "\"No\" on the opening \"This will install...\" message box.",
       kResultCancelled, 1},
      {3, "A fatal error occurred while preparing to move to the next installation phase.",
       kResultFatal, 2},
      {4, "A fatal error occurred during the actual installation process.", kResultFatal, 2},
      {5,
       "The user clicked Cancel during the actual installation process, or chose Abort at an "
       "Abort-Retry-Ignore box.",
       kResultCancelled, 1},
      {6, "The Setup process was forcefully terminated by the debugger.", kResultFatal, 2},
      {7, "The Preparing to Install stage determined that Setup cannot proceed with installation.",
       kResultBlocked, 3},
      {8,
       "The Preparing to Install stage determined that Setup cannot proceed with installation, "
       "and that the system needs to be restarted in order to correct the problem.",
       kResultBlocked, 3},
      {9, unknown, kResultUnknown, 3},
      {12, unknown, kResultUnknown, 3},
      {1602, unknown, kResultUnknown, 3},
      {INT_MAX, unknown, kResultUnknown, 3},
      {-1, not_started, kResultUnknown, 3},
      {-1073741819, not_started, kResultUnknown, 3},  // an access violation
      {INT_MIN, not_started, kResultUnknown, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetInstallResultText(c.code), c.text) << c.code;
    EXPECT_EQ(GetInstallResultCategory(c.code), c.category) << c.code;
    EXPECT_EQ(GetInstallRetryBudget(c.code), c.budget) << c.code;
  }
}

// Each delay is a per-code step times (retries + 1), capped at 10000 ms. Code 7 steps by 3000, so
// retries 0 to 3 give 3000, 6000, 9000 and then 10000 rather than 12000. Cancels step by 500,
// codes 1, 3 and 4 by 2000, code 8 by 5000, and the rest by 1000.
TEST(ExitCodes, RetryDelaysGrowWithTheRetriesUpToTenSeconds) {
  struct Case {
    int code;
    std::vector<int> delays;  // for retries 0, 1, 2 ...
  } cases[] = {
      {2, {500, 1000}},
      {5, {500}},
      {1, {2000, 4000, 6000, 8000, 10000, 10000}},
      {3, {2000, 4000}},
      {4, {2000, 4000}},
      {6, {1000, 2000}},
      {7, {3000, 6000, 9000, 10000}},
      {8, {5000, 10000, 10000}},
      {12, {1000, 2000, 3000}},
      {9, {1000}},
      {-1, {1000, 2000, 3000}},
      {INT_MAX, {1000}},
  };
  for (const Case& c : cases) {
    for (size_t retries = 0; retries < c.delays.size(); ++retries) {
      EXPECT_EQ(GetInstallRetryDelay(c.code, static_cast<int>(retries)), c.delays[retries])
          << "code " << c.code << " retries " << retries;
    }
  }
  // No overflow past the cap, and success never waits.
  EXPECT_EQ(GetInstallRetryDelay(8, INT_MAX), 10000);
  EXPECT_EQ(GetInstallRetryDelay(0, 3), 0);
}

}  // namespace
