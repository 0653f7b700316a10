// The error page as a person uses it once the download's attempts are
// spent: the help page and the package page open in the browser, and a
// support ticket goes out with the contact and the remark typed in.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/support/installer_e2e.h"
#include "foundation/json_object.h"
#include "integration/installer/run_tool.h"
#include "support/wait_for.h"

namespace e2e {
namespace {

class ErrorPage : public InstallerE2e {};

TEST_F(ErrorPage, OpensTheHelpAndPackagePagesAndSendsATicket) {
  std::string window = ReachTheErrorPage();
  ASSERT_FALSE(window.empty());

  // "Get help", then "Download the full installer" (the address the
  // package came from).
  ASSERT_TRUE(Screen::Click(window, 55, 367));
  ASSERT_TRUE(WaitFor([&] { return BrowserVisits().size() == 1; }));
  ASSERT_TRUE(Screen::Click(window, 100, 160));
  ASSERT_TRUE(WaitFor([&] { return BrowserVisits().size() == 2; }));
  EXPECT_EQ(BrowserVisits(),
            (std::vector<std::string>{service_.Url("/pages/help.html"),
                                      world_.HttpUrl("/packages/vantorix-setup")}));

  // The contact and the remark; the send button turns blue with a contact.
  const std::string contact = "ana.lind@example.org";
  const std::string remark = "It stopped at two thirds.";
  EXPECT_FALSE(Blue(screen_.Pixel(window, 497, 354)));
  ASSERT_TRUE(Screen::Click(window, 300, 215));
  ASSERT_TRUE(Screen::Type(contact));
  ASSERT_TRUE(Screen::Click(window, 300, 280));
  ASSERT_TRUE(Screen::Type(remark));
  ASSERT_TRUE(screen_.WaitForPixel(window, 497, 354, Blue)) << "the send button stays grey";
  Shot(window, "ticket_typed");
  ASSERT_TRUE(Screen::Click(window, 497, 365));

  // The thanks, and the end.
  std::string thanks = WaitForDialog(installer(), {window}, "ticket_sent");
  ASSERT_FALSE(thanks.empty());
  ClickPrimary(thanks);
  EXPECT_EQ(WaitForExit(installer()), 0);

  // What the service received: the log as an attachment, then the ticket.
  std::vector<ServiceRequest> tickets, uploads;
  for (const ServiceRequest& request : service_.Journal()) {
    if (request.path.find("/v1/support/tickets") != std::string::npos)
      tickets.push_back(request);
    if (request.path.find("/v1/crm/ticket/file/upload") != std::string::npos)
      uploads.push_back(request);
  }
  ASSERT_EQ(tickets.size(), 1u);
  ASSERT_GE(uploads.size(), 1u);
  EXPECT_NE(uploads[0].body.find("filename=\"hvQEL.log\""), std::string::npos);
  CJsonObject ticket;
  ASSERT_TRUE(ticket.ParseText(tickets[0].body)) << tickets[0].body;
  std::string type, email, contents, title;
  ticket.GetMember("contact_type", type);
  ticket.GetMember("email", email);
  ticket.GetMember("contents", contents);
  ticket.GetMember("title", title);
  EXPECT_EQ(type, "email");
  EXPECT_EQ(email, contact);
  EXPECT_EQ(title, "QEL Install Failed");
  EXPECT_NE(contents.find(remark), std::string::npos) << contents;
  EXPECT_NE(contents.find("download error_code=[ 5 ]"), std::string::npos) << contents;
  EXPECT_EQ(ticket.Child("attachment").ArraySize(), static_cast<int>(uploads.size()));
  // And as the world tells it.
  std::string world = std::filesystem::path(QEL_CONFIGURE_INSTALLER).parent_path() / "world.py";
  ToolResult reported =
      RunTool({"python3", world, "reported", "--state", getenv("QEL_WORLD_STATE")});
  EXPECT_NE(reported.out.find("ticket: title=QEL Install Failed email=" + contact +
                              " attachments=" + std::to_string(uploads.size()) +
                              " contents=download error_code=[ 5 ]"),
            std::string::npos)
      << reported.out << reported.err;
}

}  // namespace
}  // namespace e2e
