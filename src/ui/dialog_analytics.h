// The analytics the installer's boxes send: named events and clicks.
#ifndef QEL_UI_DIALOG_ANALYTICS_H_
#define QEL_UI_DIALOG_ANALYTICS_H_

#include <string>

#include "telemetry/install_telemetry.h"

class DialogAnalytics {
 public:
  virtual ~DialogAnalytics() = default;
  // A named event with one property.
  virtual void ReportEvent(const std::string& name,
                           const std::string& key,
                           const std::string& value) = 0;
  // "downloader_click" with the pop name and the button.
  virtual void ReportClick(const std::string& pop_name, const std::string& button) = 0;
};

// The boxes' analytics through the installation's telemetry.
class InstallDialogAnalytics : public DialogAnalytics {
 public:
  explicit InstallDialogAnalytics(IInstallTelemetry& telemetry) : telemetry_(telemetry) {}
  void ReportEvent(const std::string& name,
                   const std::string& key,
                   const std::string& value) override {
    telemetry_.ReportEvent(name, key, value);
  }
  void ReportClick(const std::string& pop_name, const std::string& button) override {
    telemetry_.ReportClick(pop_name, button, 0);
  }

 private:
  IInstallTelemetry& telemetry_;
};

#endif  // QEL_UI_DIALOG_ANALYTICS_H_
