// The setup's log: the file named by /LOG, appended to (and created), one
// time-stamped line per event; without /LOG the lines go to stderr.
#ifndef QEL_EXAMPLES_VANTORIX_SETUP_LOG_H_
#define QEL_EXAMPLES_VANTORIX_SETUP_LOG_H_

#include <string>

class SetupLog {
 public:
  SetupLog(std::string path, std::string tag) : path_(std::move(path)), tag_(std::move(tag)) {}

  void Line(const std::string& message) const;

 private:
  std::string path_;
  std::string tag_;
};

#endif  // QEL_EXAMPLES_VANTORIX_SETUP_LOG_H_
