// The setup reports its progress to the window named by /QELWIN, through
// the toolkit's messages between processes.
#include <gtest/gtest.h>

#include "machine/installed_products.h"
#include "platform/process.h"
#include "support/sysroot.h"
#include "unit/toolkit/toolkit_test_util.h"

namespace {

// Creates a test window, passes its handle to the setup as uppercase hex in /QELWIN, and pumps
// messages until the setup process has exited. Every message the window received must carry this
// id, with the percentage in wparam. The percentages must not decrease and must end at 100.
constexpr UINT kInstallProgress = 0x046F;
const char kMarkup[] = R"(<Window size="100,60"><VerticalLayout name="lay_main"/></Window>)";

TEST(SetupProgress, ThePercentagesReachTheWindowInOrder) {
  SysrootSandbox box;
  ScopedEnv runtime("XDG_RUNTIME_DIR", box.Path("/run/user/test").c_str());
  InitMessageLoop();
  ASSERT_TRUE(LoadSkin(MakeZip({{"w.xml", kMarkup}})));
  TestWindow window{"w.xml", "QEL"};
  ASSERT_TRUE(window.Create(0, "Vantorix", WS_POPUP, 0));
  char handle[32];
  // Hex without a prefix, the same form as the /QELWIN value in the setup tests.
  snprintf(handle, sizeof(handle), "%llX", static_cast<unsigned long long>(window.GetHWND()));

  std::string folder = box.Path("/opt/Halvern/Vantorix/");
  pid_t pid = 0;
  int error = 0;
  ASSERT_TRUE(SpawnProcess({std::string(QEL_BIN_DIR) + "/vantorix-setup", "/VERYSILENT",
                            "/DIR=" + folder, std::string("/QELWIN=") + handle},
                           {}, &pid, &error));
  int code = -1;
  bool ended = false;
  // ended latches, so once WaitProcess has reported the exit the predicate stays true without
  // waiting again.
  ASSERT_TRUE(RunUntil([&] {
    ended = ended || WaitProcess(pid, 0, &code) == WaitResult::kExited;
    return ended;
  }));
  // Delivers messages that were posted just before the process ended.
  PumpPendingMessages();
  EXPECT_EQ(code, 0);

  std::vector<WPARAM> percents;
  for (const auto& received : window.messages) {
    EXPECT_EQ(received.message, kInstallProgress);
    percents.push_back(received.wparam);
  }
  // At least two values are required, so a single final 100 does not pass.
  ASSERT_GE(percents.size(), 2u);
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  EXPECT_EQ(percents.back(), 100u);
  EXPECT_TRUE(InstalledProducts("Halvern").IsProductInstalled(5793));
}

}  // namespace
