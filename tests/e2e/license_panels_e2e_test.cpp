// Without agreement addresses of its own, the start page's agreement links
// unfold the licence panel below the window, on the world's licence page,
// instead of opening a browser; the same link again folds it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/support/installer_e2e.h"
#include "support/wait_for.h"

namespace e2e {
namespace {

// The licence page's background, under its text.
bool PageWhite(Rgb c) {
  return c.r >= 0xF0 && c.g >= 0xF0 && c.b >= 0xF8;
}

// The agreement line under Install: "I have read and agree to the",
// the privacy link, "and", the licence link.
constexpr int kLinksY = 339;
constexpr int kPrivacyLinkX = 352;
constexpr int kLicenseLinkX = 488;

class LicensePanels : public InstallerE2e {};

TEST_F(LicensePanels, TheAgreementLinksUnfoldTheLicencePage) {
  configure_ = {"--product", "UserAgreementUrl=", "--product", "PrivacyAgreementUrl="};
  std::string window = StartInstaller();
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(screen_.WaitForPixel(window, 300, 285, Blue)) << "no Install button";
  Shot(window, "start");
  // The start page loads the licence page beforehand: a link then only
  // moves the loaded page to its section.
  ASSERT_TRUE(WaitFor([&] { return !PageReports("license").empty(); }))
      << "the licence page was never loaded";

  struct Step {
    const char* link;
    int x;
    const char* section;  // the address fragment the licence page reports
  } steps[] = {{"privacy", kPrivacyLinkX, "#privacy"}, {"license", kLicenseLinkX, "#license"}};
  for (const Step& step : steps) {
    ASSERT_TRUE(Screen::Click(window, step.x, kLinksY)) << step.link;
    ASSERT_TRUE(WaitFor([&] { return GeometryOf(window).height == 536; }))
        << "the " << step.link << " link unfolds no panel";
    ASSERT_TRUE(WaitFor([&] {
      std::vector<std::string> shown = PageReports("license");
      return !shown.empty() && shown.back() == step.section;
    })) << "the panel never showed the page's section "
        << step.section << "; it showed " << ::testing::PrintToString(PageReports("license"));
    EXPECT_TRUE(screen_.WaitForPixelIn(window, 20, 405, 580, 530, PageWhite))
        << "the panel shows no page";
    Shot(window, std::string("panel_") + step.link);
  }
  // The licence link again folds the panel; no browser was asked.
  ASSERT_TRUE(Screen::Click(window, kLicenseLinkX, kLinksY));
  EXPECT_TRUE(WaitFor([&] { return GeometryOf(window).height == 400; })) << "the panel stays";
  Shot(window, "folded");
  EXPECT_TRUE(BrowserVisits().empty());
}

}  // namespace
}  // namespace e2e
