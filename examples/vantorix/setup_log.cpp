/*
 * Writes each line as "YYYY-MM-DD HH:MM:SS [tag] message", appended to the /LOG file, or to stderr
 * when no path is set or the append fails.
 */
#include "setup_log.h"

#include <cstdio>
#include <ctime>

#include "foundation/file_util.h"
#include "platform/clock.h"

void SetupLog::Line(const std::string& message) const {
  std::tm now = LocalTimeNow();
  char stamp[32];
  strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &now);
  std::string line = std::string(stamp) + " [" + tag_ + "] " + message + "\n";
  if (path_.empty() || AppendToFile(path_, line, 0644) != 0)
    fputs(line.c_str(), stderr);
}
