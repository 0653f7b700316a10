/*
 * Files a support ticket from the error page. SetTicket keeps the texts, UploadFile sends each
 * file to the upload path as multipart with a fresh bearer token, and Report posts the ticket as
 * JSON together with the uploaded attachments.
 */
#include "telemetry/support_reporter.h"

#include "foundation/log.h"
#include "service/service_access.h"
#include "telemetry/decimal_id.h"

namespace {

constexpr const char* kUploadPath = "/v1/crm/ticket/file/upload";
constexpr const char* kTicketPath = "/v1/support/tickets";
constexpr int64_t kTicketFormId = 10310875932697;

}  // namespace

bool CSupportReporter::SetTicket(const std::string& title,
                                 const std::string& contents,
                                 const std::string& contact) {
  title_ = title;
  contents_ = contents;
  contact_ = contact;
  LOG_INFO("[INFO] contact: %s", contact_.c_str());
  LOG_INFO("[INFO] content: %s", contents_.c_str());
  return true;
}

bool CSupportReporter::UploadFile(const std::string& path) {
  std::vector<std::string> headers = {BearerHeader(token()), "Content-Type: multipart/form-data"};
  std::string answer;
  return UploadTo(path, kUploadPath, headers, &answer) == Upload::kDone;
}

bool CSupportReporter::Report(const std::vector<std::string>& uploaded) {
  // The list only gates the report here; the attachments are added from the base class's uploaded
  // data.
  if (uploaded.empty())
    return false;
  LOG_INFO("[INFO] report support.");
  bool email = contact_.find('@') != std::string::npos;
  CJsonObject body;
  body.AddMember("title", title_);
  body.AddMember("contents", contents_);
  body.AddMember("contact_type", email ? "email" : "mobile");
  body.AddMember(email ? "email" : "mobile", contact_);
  body.AddMember("product_id", static_cast<int64_t>(DecimalOrZero(ticket_product_id())));
  body.AddMember("product_version", product_version());
  body.AddMember("ticket_form_id", kTicketFormId);
  AddUploadedData(body, "attachment");
  int code = ServiceResultCode(PostJson(kTicketPath, body.ToCompactText()));
  if (code != 0) {
    LOG_ERROR("[ERROR] report support failed! code=[%d].", code);
    return false;
  }
  return true;
}
