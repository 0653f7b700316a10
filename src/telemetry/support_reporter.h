// The support ticket sent from the error page: the logs go along as
// attachments of a ticket with the user's title, text and contact.
#ifndef QEL_TELEMETRY_SUPPORT_REPORTER_H_
#define QEL_TELEMETRY_SUPPORT_REPORTER_H_

#include <string>
#include <vector>

#include "telemetry/base_reporter.h"

class CSupportReporter : public CBaseReporter {
 public:
  using CBaseReporter::CBaseReporter;

  bool UploadFile(const std::string& path) override;
  // Sends the ticket; false for an empty list or an answer other than
  // "code" 0.
  bool Report(const std::vector<std::string>& uploaded) override;

  // Keeps the ticket's texts (UTF-8); always true.
  bool SetTicket(const std::string& title, const std::string& contents, const std::string& contact);

 private:
  std::string title_;
  std::string contents_;
  std::string contact_;
};

#endif  // QEL_TELEMETRY_SUPPORT_REPORTER_H_
