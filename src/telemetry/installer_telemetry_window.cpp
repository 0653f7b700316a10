// The window's side of the program's telemetry.
#include "telemetry/installer_telemetry.h"
#include "telemetry/support_reporter.h"

// Always passes true, so this call can only switch tracking on. `fork_reporting` chooses between
// one record and one record per dependent product.
void InstallerTelemetry::EnableTracking(bool fork_reporting) {
  tracker_.SetEnabled(true, fork_reporting);
}

std::string InstallerTelemetry::GetTrackProperty(const std::string& key) {
  return tracker_.GetTrackProperty(key);
}

void InstallerTelemetry::AddPageEvent(const std::string& text) {
  tracker_.AddPageEvent(text);
}

// The offer is filled by three separate reads of `retention_`: kind, title and content.
RetentionOffer InstallerTelemetry::GetRetentionOffer() {
  RetentionOffer offer;
  offer.kind = retention_.offer_kind();
  offer.title = retention_.GetOfferTitle();
  offer.text = retention_.GetOfferContent();
  return offer;
}

int InstallerTelemetry::ApplyRetentionOffer(const std::string& email) {
  return retention_.ApplyRetentionOffer(email);
}

// Product id and version are overridden only when the ticket has them. Empty fields leave the
// reporter's own values.
bool InstallerTelemetry::SendSupportTicket(const SupportTicket& ticket) {
  CSupportReporter reporter(ReportContext());
  if (!ticket.product_id.empty())
    reporter.SetTicketProductId(ticket.product_id);
  if (!ticket.product_version.empty())
    reporter.SetProductVersion(ticket.product_version);
  reporter.SetTicket(ticket.title, ticket.body, ticket.contact);
  // SendLogs runs only after Init succeeds. Without `with_installer_log`, it gets an empty path
  // instead of the tracker's installer log.
  return reporter.Init() &&
         reporter.SendLogs(ticket.with_installer_log ? tracker_.GetInstallerLogPath()
                                                     : std::string());
}
