// The process-wide plain-text log. Every line is
//   [YYYY-MM-DD H:MM:SS] <kernel thread id> - <message>
// and the file is opened, appended to and closed for each line, so that it is
// complete at every moment and other processes may read it.
#ifndef QEL_FOUNDATION_LOG_H_
#define QEL_FOUNDATION_LOG_H_

#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/file_util.h"

enum LogLevel { kLogError = 1, kLogWarn = 2, kLogInfo = 3 };

// What the log asks of the operating system beyond writing its file. The
// log sits below the platform layer, so whoever creates it hands these in
// (RealLogSystem of platform/log_system.h).
struct LogSystem {
  // The line prefix: local time now and the calling thread's id.
  std::tm (*local_time)() = nullptr;
  long (*thread_id)() = nullptr;
  // The regular files of a folder (no links, folders or others).
  std::vector<PlainFile> (*list_files)(const std::string& folder) = nullptr;
  // 0 or an error, which the log ignores.
  int (*remove_file)(const std::string& path) = nullptr;
  int (*rename_file)(const std::string& from, const std::string& to) = nullptr;
};

class simpleLog {
 public:
  // A logger for `path`; call Init() before the first line.
  simpleLog(std::string path, const LogSystem& system, bool backup_on_start = true);

  // Turns the previous file into a dated backup after pruning its family to
  // five files.
  void Init();

  // Writes one line through `log`; a null logger writes nothing. The level is
  // not written: the tag at the start of the message is what shows.
  static void Log(simpleLog* log, int level, const char* format, ...)
      __attribute__((format(printf, 3, 4)));

  // The process-wide logger: Create() makes and initialises it once (later
  // calls return the first one); Instance() is null until then.
  static simpleLog* Create(const std::string& path, const LogSystem& system);
  static simpleLog* Instance();

  const std::string& path() const { return path_; }

  // The name the current file gets when it is backed up on `day`.
  std::string BackupName(const std::tm& day) const;

 private:
  void Prune() const;
  void WriteLine(const std::string& message);
  std::string Prefix() const;

  std::mutex lock_;
  std::string configured_;
  std::string path_;
  LogSystem system_;
  bool backup_on_start_;
};

// True when `name` (a file name, no folder) is the log file of `log_path`
// or one of the backups the log makes of it: stem, "_", the date as
// YYYY-MM-DD, an optional "_N", extension.
bool IsLogFamilyName(const std::string& log_path, std::string_view name);

// Logs through the process-wide logger when there is one.
#define QEL_LOG(level, ...)                           \
  do {                                                \
    if (simpleLog* qel_log_ = simpleLog::Instance())  \
      simpleLog::Log(qel_log_, (level), __VA_ARGS__); \
  } while (0)

#define LOG_INFO(...) QEL_LOG(kLogInfo, __VA_ARGS__)
#define LOG_WARN(...) QEL_LOG(kLogWarn, __VA_ARGS__)
#define LOG_ERROR(...) QEL_LOG(kLogError, __VA_ARGS__)

#endif  // QEL_FOUNDATION_LOG_H_
