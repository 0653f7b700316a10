// What the log reporter and the support reporter share: the token, the walk
// over the logs to upload, and the upload itself with its switch to the
// secondary base. A reporter is made per use and not shared between threads.
#ifndef QEL_TELEMETRY_BASE_REPORTER_H_
#define QEL_TELEMETRY_BASE_REPORTER_H_

#include <cstddef>
#include <string>
#include <vector>

#include "foundation/json_object.h"
#include "telemetry/reporter_context.h"

class CBaseReporter {
 public:
  explicit CBaseReporter(ReporterContext context);
  virtual ~CBaseReporter() = default;
  CBaseReporter(const CBaseReporter&) = delete;
  CBaseReporter& operator=(const CBaseReporter&) = delete;

  virtual bool Init() { return true; }
  // Uploads one log; true when the service took it.
  virtual bool UploadFile(const std::string& path) = 0;
  // Sends the report over the uploaded files.
  virtual bool Report(const std::vector<std::string>& uploaded) = 0;

  // Asks for a token, uploads the program's log, `installer_log` and its
  // sub-package logs that exist, and reports them. False without a token.
  bool SendLogs(const std::string& installer_log);

  // Sent as "X-Prod-Ver" and "product_version"; the own version at first.
  void SetProductVersion(const std::string& version) { product_version_ = version; }
  // The product a ticket is about; the service product id at first.
  void SetTicketProductId(const std::string& id) { ticket_product_id_ = id; }

  // Every log read for an upload is at most this large.
  static constexpr size_t kMaxUpload = 16 * 1024 * 1024;

 protected:
  enum class Upload {
    kSkipped,  // missing, or refused (and logged) before anything was sent
    kFailed,   // the last answer, in `*answer`, is not "code" 0
    kDone,     // the answer is kept for the report
  };
  // Reads `path`, which must be a regular file right inside the private
  // folder, and posts it as the part "file" to the primary base + `path_at`,
  // then to the secondary base unless the answer is "code" 0.
  Upload UploadTo(const std::string& path,
                  const char* path_at,
                  const std::vector<std::string>& headers,
                  std::string* answer);
  // POSTs a JSON body with the bearer header, switching bases with a warning.
  std::string PostJson(const char* path_at, const std::string& body) const;
  // Adds the array `key` holding the "data" object of every kept upload
  // answer, in upload order.
  void AddUploadedData(CJsonObject& body, const std::string& key) const;

  const ReporterContext& context() const { return context_; }
  const std::string& token() const { return token_; }
  const std::string& product_version() const { return product_version_; }
  const std::string& ticket_product_id() const { return ticket_product_id_; }

 private:
  bool ReadUpload(const std::string& path, std::string* bytes) const;

  ReporterContext context_;
  std::string ticket_product_id_;
  std::string product_version_;
  std::string token_;
  std::vector<std::string> answers_;  // of the uploads that succeeded
};

#endif  // QEL_TELEMETRY_BASE_REPORTER_H_
