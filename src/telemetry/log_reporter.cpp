/*
 * Sends the logs of an automatic error report. Each file is posted as multipart form data with the
 * client's headers, under the reporter's token. The report itself is then made in two JSON posts:
 * one whitelisting the client, one over the uploaded files. Both bodies begin with the same three
 * client members taken from the reporter's context.
 */
#include "telemetry/log_reporter.h"

#include "foundation/log.h"
#include "service/service_access.h"
#include "telemetry/decimal_id.h"

namespace {

constexpr const char* kUploadPath = "/v1/product/downloader/upload-log-file";
constexpr const char* kWhitelistPath = "/v1/product/logs/whitelist";
constexpr const char* kReportPath = "/v1/product/logs/report";

}  // namespace

bool CLogReporter::UploadFile(const std::string& path) {
  const ReporterContext& c = context();
  // The client sign and product id come from the context. The token and product version come from
  // the base reporter's accessors.
  std::vector<std::string> headers = {
      BearerHeader(token()),
      "Content-Type: multipart/form-data",
      "X-App-Key: c32b694858a2afedfdbf856f.demo",
      "X-Client-Type: 1",
      "X-Lang: en-us",
      "X-Client-Sn: " + c.client_sign,
      "X-Prod-Id: " + c.service_product_id,
      "X-Prod-Ver: " + product_version(),
  };
  std::string answer;
  // Any result other than kDone gives false, but only kFailed logs the service's answer.
  Upload result = UploadTo(path, kUploadPath, headers, &answer);
  if (result == Upload::kFailed)
    LOG_ERROR("[ERROR] upload log, result=[%s]", answer.c_str());
  return result == Upload::kDone;
}

void CLogReporter::AddClientMembers(CJsonObject& body) const {
  body.AddMember("client_sign", context().client_sign);
  // "pid" goes out as a JSON number. For example, "123" becomes 123, and a product id that is not
  // plain decimal becomes 0.
  body.AddMember("pid", static_cast<int64_t>(DecimalOrZero(context().service_product_id)));
  body.AddMember("version", context().own_version);
}

bool CLogReporter::Report(const std::vector<std::string>& uploaded) {
  if (uploaded.empty())
    return false;
  CJsonObject whitelist;
  AddClientMembers(whitelist);
  // The whitelist answer only decides whether an error line is logged. The report below is sent
  // whatever its code.
  int code = ServiceResultCode(PostJson(kWhitelistPath, whitelist.ToCompactText()));
  if (code != 0)
    LOG_ERROR("[ERROR] add white list failed! code=[%d].", code);

  CJsonObject report;
  AddClientMembers(report);
  report.AddMember("type", 2);
  if (!remark_.empty())
    report.AddMember("remark", remark_);
  AddUploadedData(report, "files");
  std::string answer = PostJson(kReportPath, report.ToCompactText());
  // The whole answer is logged on failure, so the service's own reason is kept.
  if (ServiceResultCode(answer) != 0) {
    LOG_ERROR("[ERROR] log_reports failed! result=[%s]", answer.c_str());
    return false;
  }
  return true;
}
