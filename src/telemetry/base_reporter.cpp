/*
 * Implements the send path that reporters share. SendLogs gets a token, calls the subclass's Init,
 * builds the list of log paths and passes each one to the subclass's UploadFile, then hands the
 * accepted paths to Report. UploadTo reads only files that sit directly inside the private folder
 * and posts each one to the primary base, then to the secondary base. It keeps every answer with
 * code 0 in answers_, and AddUploadedData later copies their "data" objects into the report body.
 */
#include "telemetry/base_reporter.h"

#include <cerrno>
#include <utility>

#include "foundation/file_util.h"
#include "foundation/log.h"
#include "foundation/path.h"
#include "net/curl_request.h"
#include "net/url_parts.h"
#include "service/service_access.h"

namespace {

// Whether `path` names an entry right inside `folder` (which ends in "/"):
// no further folder, no "." or "..", so that nothing but the program's own
// private files can be sent.
bool IsDirectlyIn(const std::string& folder, const std::string& path) {
  // A folder without a trailing '/' is refused, so "/p" cannot match "/px/a". With folder "/p/",
  // the path "/p/a.log" gives the name "a.log", while "/p/sub/a.log" fails the '/' check below.
  if (folder.size() < 2 || folder.back() != '/' || path.compare(0, folder.size(), folder) != 0)
    return false;
  std::string name = path.substr(folder.size());
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

CBaseReporter::CBaseReporter(ReporterContext context)
    : context_(std::move(context)),
      ticket_product_id_(context_.service_product_id),
      product_version_(context_.own_version) {}

bool CBaseReporter::SendLogs(const std::string& installer_log) {
  // The token is requested before Init runs; an empty token fails the whole send before anything
  // is uploaded.
  token_ = RequestStrategyToken(context_.service, context_.service_product_id, context_.client_sign,
                                context_.own_version);
  if (!Init() || token_.empty()) {
    LOG_ERROR("[ERROR] send file failed! not init.");
    return false;
  }
  std::vector<std::string> logs = {context_.own_log_path};
  // A path longer than four characters is treated as ending in a four-character extension:
  // "x/setup.log" gives the stem "x/setup", which adds "x/setup.SubPack1.log" through
  // "x/setup.SubPack3.log". Shorter non-empty paths are sent alone.
  if (installer_log.size() > 4) {
    std::string stem = installer_log.substr(0, installer_log.size() - 4);
    logs.insert(logs.end(), {installer_log, stem + ".SubPack1.log", stem + ".SubPack2.log",
                             stem + ".SubPack3.log"});
  } else if (!installer_log.empty()) {
    logs.push_back(installer_log);
  }
  std::vector<std::string> uploaded;
  for (const std::string& log : logs) {
    // Failed or skipped uploads are dropped without notice; Report still runs, possibly with an
    // empty list.
    if (!log.empty() && UploadFile(log))
      uploaded.push_back(log);
  }
  return Report(uploaded);
}

bool CBaseReporter::ReadUpload(const std::string& path, std::string* bytes) const {
  if (!IsDirectlyIn(context_.private_folder, path)) {
    LOG_ERROR("[ERROR] upload refused, not a private file! path=[%s].", path.c_str());
    return false;
  }
  int error = ReadPlainFile(path, bytes, kMaxUpload);
  // A missing file becomes kSkipped in UploadTo and is not logged as an error.
  if (error == ENOENT)
    return false;  // a log that was never written
  if (error != 0) {
    LOG_ERROR("[ERROR] upload refused! path=[%s], err=[%d][%s].", path.c_str(), error,
              ErrnoText(error).c_str());
    return false;
  }
  return true;
}

CBaseReporter::Upload CBaseReporter::UploadTo(const std::string& path,
                                              const char* path_at,
                                              const std::vector<std::string>& headers,
                                              std::string* answer) {
  answer->clear();
  std::string bytes;
  if (!ReadUpload(path, &bytes))
    return Upload::kSkipped;
  const ServiceSettings& service = context_.service;
  std::string name(FileNameOf(path));
  int status = 0;
  *answer = ns_Drav::CurlFormDataBytes(service.tls, ns_Drav::JoinUrl(service.primary_base, path_at),
                                       headers, name, bytes, &status, service.request_timeout_s);
  // The same bytes are posted again, and only the second answer decides the outcome.
  if (ServiceResultCode(*answer) != 0) {
    LOG_WARN("[WARN] switch host domain.");
    *answer =
        ns_Drav::CurlFormDataBytes(service.tls, ns_Drav::JoinUrl(service.secondary_base, path_at),
                                   headers, name, bytes, &status, service.request_timeout_s);
  }
  if (ServiceResultCode(*answer) != 0)
    return Upload::kFailed;
  answers_.push_back(*answer);
  return Upload::kDone;
}

std::string CBaseReporter::PostJson(const char* path_at, const std::string& body) const {
  std::vector<std::string> headers = {BearerHeader(token_), "Content-Type: application/json"};
  return PostWithFallback(context_.service, path_at, headers, body, SwitchLog::kWarn);
}

void CBaseReporter::AddUploadedData(CJsonObject& body, const std::string& key) const {
  body.AddEmptyArrayMember(key);
  CJsonObject& array = body.Child(key);
  for (const std::string& text : answers_) {
    CJsonObject answer(text);
    CJsonObject& data = answer.Child("data");
    // An answer without a "data" object adds no element, so the array can be shorter than the
    // number of uploads.
    if (!data.IsEmpty())
      array.AppendElement(data);
  }
}
