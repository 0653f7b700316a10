// What the main window reports and asks besides the installation's reports:
// the tracker's switch, the record's values, the retention offer and the
// support ticket of the error page.
#ifndef QEL_TELEMETRY_WINDOW_TELEMETRY_H_
#define QEL_TELEMETRY_WINDOW_TELEMETRY_H_

#include <cstdint>
#include <string>

#include "telemetry/install_telemetry.h"

struct RetentionOffer {
  int32_t kind = 0;  // 0 none, 1 a message, 2 benefits for an e-mail address
  std::string title;
  std::string text;
};

struct SupportTicket {
  std::string title;
  std::string body;
  std::string contact;
  std::string product_id;           // kept from the reporter's default when empty
  std::string product_version;      // likewise
  bool with_installer_log = false;  // the last installation's log
};

class IWindowTelemetry : public IInstallTelemetry {
 public:
  // The tracker's enabled switch; `fork_reporting` in a fork copy.
  virtual void EnableTracking(bool fork_reporting) = 0;
  virtual std::string GetTrackProperty(const std::string& key) = 0;
  // A page event another process handed to the window.
  virtual void AddPageEvent(const std::string& text) = 0;

  // The offer read when the run was prepared.
  virtual RetentionOffer GetRetentionOffer() = 0;
  // Applies with `email`; the service's code (0 success), -1 without an
  // answer. Blocks: call it from a worker.
  virtual int ApplyRetentionOffer(const std::string& email) = 0;

  // Uploads the logs and sends the ticket; false when it could not be sent.
  virtual bool SendSupportTicket(const SupportTicket& ticket) = 0;
};

#endif  // QEL_TELEMETRY_WINDOW_TELEMETRY_H_
