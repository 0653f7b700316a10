/*
 * Runs CSupportReporter from the shared context against the test world. Log files are uploaded
 * first, then one ticket is posted whose body names the contact by its kind and lists the uploaded
 * names as attachments. The first test covers an email and a mobile contact, the second a refused
 * ticket, and the third uploads that fail so that no ticket follows. Each test writes the
 * reporter's own log into the private folder, since context_ points own_log_path there.
 */
#include "reports_world_test.h"
#include "telemetry/support_reporter.h"

namespace {

const std::string kTickets = "/v1/support/tickets";

class SupportReporterWorld : public ReportsWorldTest {};

TEST_F(SupportReporterWorld, TicketCarriesTheContactByItsKindAndTheLogsAsAttachments) {
  // The own log and the extra log passed to SendLogs make two uploads, in that order, as the
  // attachment names show.
  WriteFile(Private("hvQEL.log"), "own log\n");
  WriteFile(Private("QEL-2.log"), "installer log\n");
  struct Case {
    std::string contact;
    std::string contact_members;
  } cases[] = {
      {"user@example.org", R"("contact_type":"email","email":"user@example.org")"},
      {"+86 138 0000 0000", R"("contact_type":"mobile","mobile":"+86 138 0000 0000")"},
  };
  for (const Case& c : cases) {
    service_.Clear();
    CSupportReporter reporter(context_);
    reporter.SetTicketProductId("5793");
    reporter.SetProductVersion("6.1.0.2");
    EXPECT_TRUE(reporter.SetTicket("Install stops", "Stops \"at\" 40%", c.contact));
    EXPECT_TRUE(reporter.SendLogs(Private("QEL-2.log")));

    std::vector<ServiceRequest> uploads = Requests(kTicketUpload);
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[0].path, "/primary" + kTicketUpload);
    // Uploads carry the bearer token but no X- headers at all.
    EXPECT_TRUE(uploads[0].HeaderLines("X-").empty());
    EXPECT_EQ(uploads[0].Header("Authorization").rfind("Bearer " + TokenPrefix(), 0), 0u);
    std::vector<ServiceRequest> ticket = Requests(kTickets);
    ASSERT_EQ(ticket.size(), 1u);
    // Only the body up to the opening of the attachment array is compared exactly. The file names
    // inside it are read back separately through FileNames.
    std::string expected = R"({"title":"Install stops","contents":"Stops \"at\" 40%",)" +
                           c.contact_members +
                           R"(,"product_id":5793,"product_version":"6.1.0.2",)"
                           R"("ticket_form_id":10310875932697,"attachment":[)";
    // rfind(expected, 0) == 0 holds only when the body starts with the expected prefix.
    EXPECT_EQ(ticket[0].body.rfind(expected, 0), 0u) << ticket[0].body;
    EXPECT_EQ(FileNames(ticket[0].body, "attachment"),
              (std::vector<std::string>{"hvQEL.log", "QEL-2.log"}));
    EXPECT_TRUE(Logged("[INFO] contact: " + c.contact));
  }
  EXPECT_TRUE(Logged("[INFO] content: Stops \"at\" 40%"));
  EXPECT_TRUE(Logged("[INFO] report support."));
  EXPECT_EQ(NewLog().find(TokenPrefix()), std::string::npos) << "a token reached the log";
}

TEST_F(SupportReporterWorld, RefusedTicketIsAFailure) {
  WriteFile(Private("hvQEL.log"), "own log\n");
  // Both bases refuse the ticket with 422, so the reporter tries the secondary, logs the switch,
  // and then reports the code.
  for (const char* base : {"/primary", "/secondary"})
    ASSERT_TRUE(service_.Answer(std::string(base) + kTickets, R"("json": {"code": 422})"));
  CSupportReporter reporter(context_);
  reporter.SetTicket("t", "c", "me@example.org");
  // An empty extra log path leaves only the own log to upload.
  EXPECT_FALSE(reporter.SendLogs(""));
  EXPECT_TRUE(Logged("[ERROR] report support failed! code=[422]."));
  EXPECT_TRUE(Logged("[WARN] switch host domain."));
}

TEST_F(SupportReporterWorld, WithoutUploadsNoTicketIsSent) {
  // Both bases refuse uploads with code 9.
  for (const char* base : {"/primary", "/secondary"})
    ASSERT_TRUE(service_.Answer(std::string(base) + kTicketUpload, R"("json": {"code": 9})"));
  WriteFile(Private("hvQEL.log"), "own log\n");
  CSupportReporter reporter(context_);
  reporter.SetTicket("t", "c", "me@example.org");
  EXPECT_FALSE(reporter.SendLogs(""));
  // The one own log is tried twice, and with no upload accepted no ticket request follows.
  EXPECT_EQ(Requests(kTicketUpload).size(), 2u);
  EXPECT_TRUE(Requests(kTickets).empty());
  // A refused upload is not logged under this prefix.
  EXPECT_FALSE(Logged("[ERROR] upload log"));
}

}  // namespace
