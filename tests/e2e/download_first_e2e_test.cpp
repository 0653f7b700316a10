// The shipped configuration as a person meets it: the window opens on the
// progress page and downloads at once, the world's banner shows and talks
// to the installer, and the product starts on the link that opens its
// privacy dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/support/installer_e2e.h"
#include "foundation/base64.h"
#include "foundation/json_object.h"
#include "support/wait_for.h"
#include "ui/bridge_reply.h"

namespace e2e {
namespace {

class DownloadFirst : public InstallerE2e {
 protected:
  void SetUp() override {
    mode_ = Mode::kDownloadFirst;
    InstallerE2e::SetUp();
  }

  // Starts the installer with the package held after its first bytes; the
  // window once the banner has heard that it shows, or "".
  std::string ReachTheBanner() {
    EXPECT_TRUE(world_.AddFault(HoldFault(kPackage, 100000)));
    std::string window = StartInstaller();
    if (window.empty())
      return window;
    if (!WaitFor([&] { return !PageReports("invoke").empty(); }, std::chrono::seconds(120))) {
      ADD_FAILURE() << "the banner never heard that it shows";
      return "";
    }
    EXPECT_EQ(PageReports("invoke"), std::vector<std::string>{kBannerShowNotice});
    return window;
  }
};

// The argument of the product's `nth` start (its only one), or "".
std::string StartArgument(const std::string& starts, size_t nth) {
  size_t at = 0;
  for (size_t line = 1; line < nth && at != std::string::npos; ++line)
    at = starts.find('\n', at) + 1;
  CJsonObject record;
  if (at == std::string::npos || !record.ParseText(starts.substr(at, starts.find('\n', at) - at)))
    return "";
  CJsonObject& args = record.Child("args");
  if (args.ArraySize() != 1)
    return "";
  std::string text = args.Child(0).ToCompactText();
  return text.size() >= 2 ? text.substr(1, text.size() - 2) : "";
}

TEST_F(DownloadFirst, TheWindowDownloadsAtOnceAndTheProductOpensItsPrivacyDialog) {
  std::string window = ReachTheBanner();
  ASSERT_FALSE(window.empty());
  // The progress bar, with nobody having clicked Install.
  ASSERT_TRUE(screen_.WaitForPixel(window, 60, 352, Blue)) << "no progress page";
  Shot(window, "progress");

  // "Installation settings" unfolds the install area below.
  EXPECT_EQ(GeometryOf(window).height, 400);
  ASSERT_TRUE(Screen::Click(window, 520, 384));
  ASSERT_TRUE(WaitFor([&] { return GeometryOf(window).height > 440; }))
      << "the install area stays folded";
  Shot(window, "settings");

  ASSERT_TRUE(world_.Release(kPackage));
  ASSERT_TRUE(world_.Clear(kPackage));
  EXPECT_TRUE(ShotProduct(WaitForProductStart())) << "the product never started";
  EXPECT_EQ(WaitForExit(installer()), 0);

  std::string link = StartArgument(ReadFile(box_.Path("/var/lib/vantorix/starts.log")), 1);
  const std::string scheme = "hvapplaunch://";
  ASSERT_EQ(link.rfind(scheme, 0), 0u) << link;
  std::string decoded;
  ASSERT_TRUE(Base64Decode(link.substr(scheme.size()), decoded)) << link;
  CJsonObject params;
  ASSERT_TRUE(params.ParseText(decoded)) << decoded;
  CJsonObject& action = params.Child("client_actions").Child(0);
  std::string start_up, goto_action;
  action.GetMember("StartUpArgs", start_up);
  action.GetMember("action", goto_action);
  EXPECT_EQ(start_up, "pop_privacy") << decoded;
  EXPECT_EQ(goto_action, "goto") << decoded;
}

TEST_F(DownloadFirst, TheBannerOpensWebAddressesButNoLocalFiles) {
  std::string window = ReachTheBanner();
  ASSERT_FALSE(window.empty());
  Shot(window, "banner");

  // "What's new" (the page's first button, 150 x 34 at 40,190).
  ASSERT_TRUE(Screen::Click(window, 115, 207));
  ASSERT_TRUE(WaitFor([&] { return !PageReports("reply_web").empty(); }))
      << "the bridge never answered";
  EXPECT_EQ(PageReports("reply_web"), std::vector<std::string>{kBridgeReplyOk});
  ASSERT_TRUE(WaitFor([&] { return BrowserVisits().size() == 1; }));
  std::string visit = BrowserVisits()[0];
  EXPECT_EQ(visit.rfind(service_.Url("/pages/whats-new.html"), 0), 0u) << visit;
  Shot(window, "reply_web");

  // "Open a local file", beside it.
  ASSERT_TRUE(Screen::Click(window, 275, 207));
  ASSERT_TRUE(WaitFor([&] { return !PageReports("reply_file").empty(); }))
      << "the bridge never answered";
  EXPECT_EQ(PageReports("reply_file"), std::vector<std::string>{kBridgeReplyOpenFailed});
  Shot(window, "reply_file");
  EXPECT_EQ(BrowserVisits().size(), 1u);
}

}  // namespace
}  // namespace e2e
