// The analytics the installer's boxes send: named events and clicks.
#ifndef QEL_UI_DIALOG_ANALYTICS_H_
#define QEL_UI_DIALOG_ANALYTICS_H_

#include <string>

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

#endif  // QEL_UI_DIALOG_ANALYTICS_H_
