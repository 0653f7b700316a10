// Leaving before the end, as a person tries it: the question whether to
// go, and the retention offer that takes an e-mail address and answers
// with a tip once the service has replied.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/support/installer_e2e.h"
#include "support/wait_for.h"

namespace e2e {
namespace {

// The caption's close button.
constexpr int kCloseX = 580, kCloseY = 16;
constexpr const char* kOfferPath = "/primary/v1/product/downloader/recovery";

class Leaving : public InstallerE2e {
 protected:
  // Waits for the start page, then clicks the close button.
  void Close(const std::string& window) {
    ASSERT_TRUE(screen_.WaitForPixel(window, 300, 285, Blue)) << "no start page";
    Shot(window, "start");
    ASSERT_TRUE(Screen::Click(window, kCloseX, kCloseY));
  }
  bool HasShortcut() const {
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(box_.root(), error)) {
      if (entry.path().filename() == "qel-installer.desktop")
        return true;
    }
    return false;
  }
  std::vector<ServiceRequest> Requests(const std::string& path) const {
    std::vector<ServiceRequest> found;
    for (const ServiceRequest& request : service_.Journal()) {
      if (request.path == path)
        found.push_back(request);
    }
    return found;
  }
};

TEST_F(Leaving, WithoutAnOfferTheQuestionLetsThePersonGo) {
  std::string window = StartInstaller();
  ASSERT_FALSE(window.empty());
  Close(window);
  // "Cancel download?": Continue to install, or Exit.
  std::string question = WaitForDialog(installer(), {window}, "question");
  ASSERT_FALSE(question.empty());
  ClickSecond(question);
  EXPECT_EQ(WaitForExit(installer()), 0);
  EXPECT_EQ(Requests(kOfferPath).size(), 1u);
  for (const WorldRequest& request : world_.Journal(kPackage))
    EXPECT_NE(request.method, "GET") << "a download began";
  // The way back: a shortcut that starts the installer again.
  EXPECT_TRUE(HasShortcut());
}

TEST_F(Leaving, TheRetentionOfferTakesAnAddressAndTheInstallGoesOn) {
  ASSERT_TRUE(service_.Answer(kOfferPath, R"("method": "GET", "json": {"code": 0, "msg": "ok",
      "data": {"id": 123, "type": 2, "tips": {"title": "Wait",
      "content": "Leave your e-mail and get three months of membership free."}}})"));
  ASSERT_TRUE(service_.Answer(std::string(kOfferPath) + "/123/apply",
                              R"("method": "POST", "json": {"code": 366001, "msg": "claimed"})"));
  // The download waits until the tip has been seen.
  ASSERT_TRUE(world_.AddFault(HoldFault(kPackage, 100000)));
  std::string window = StartInstaller();
  ASSERT_FALSE(window.empty());
  Close(window);

  // The offer: Continue to install wants an address first (the red tip
  // between the field and the buttons), then takes one.
  std::string offer = WaitForDialog(installer(), {window}, "offer");
  ASSERT_FALSE(offer.empty());
  Button go_on;
  ASSERT_TRUE(screen_.WaitForPrimaryButton(offer, &go_on));
  ASSERT_TRUE(Screen::Click(offer, go_on));
  ASSERT_TRUE(
      screen_.WaitForPixelIn(offer, go_on.left, go_on.top - 80, go_on.right, go_on.top - 32, Red))
      << "no tip that an address is wanted";
  Shot(offer, "offer_no_address");
  // The field is 120 pixels above the button's middle.
  ASSERT_TRUE(Screen::Click(offer, go_on.center_x(), go_on.center_y() - 120));
  const std::string address = "ana_lind@example.org";
  ASSERT_TRUE(Screen::Type(address));
  Shot(offer, "offer_address");
  ClickPrimary(offer);

  // The agreement was not ticked: its box first.
  std::string agreement = WaitForDialog(installer(), {window, offer}, "agreement");
  ASSERT_FALSE(agreement.empty());
  ClickPrimary(agreement);

  // The service says the benefits were claimed before: the tip says so.
  std::string tip = WaitForDialog(installer(), {window, offer, agreement}, "tip");
  ASSERT_FALSE(tip.empty());
  std::vector<ServiceRequest> applied = Requests(std::string(kOfferPath) + "/123/apply");
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(applied[0].body, "{\"email\":\"" + address + "\"}");
  EXPECT_NE(Log().find("[ERROR] apply auth failed! err=[366001][claimed]."), std::string::npos);
  ClickPrimary(tip);

  // The install went on all along.
  ASSERT_TRUE(screen_.WaitForPixel(window, 60, 352, Blue)) << "no progress page";
  Shot(window, "progress");
  ASSERT_TRUE(world_.Release(kPackage));
  EXPECT_TRUE(ShotProduct(WaitForProductStart())) << "the product never started";
  EXPECT_EQ(WaitForExit(installer()), 0);
  EXPECT_FALSE(HasShortcut());
}

}  // namespace
}  // namespace e2e
