/*
 * Writes the process-wide log one line at a time and rotates it on start. Create() builds a single
 * simpleLog under a lock and publishes it through an atomic pointer that Instance() reads. Init()
 * prunes the log's family of files, then renames the current file to the free name BackupName()
 * finds. Each Log() formats its arguments, converts the UTF-8 result to the locale's character set
 * and appends it with a time and thread prefix, under the logger's own mutex.
 */
#include "foundation/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <map>

#include "foundation/file_util.h"
#include "foundation/path.h"
#include "foundation/text.h"

namespace {

std::atomic<simpleLog*> g_instance{nullptr};
std::mutex g_create_lock;

constexpr size_t kFamilyLimit = 5;
constexpr unsigned kLogFileMode = 0600;

// Formats into a 512-byte stack buffer and allocates only when vsnprintf reports a longer result.
// The first pass reads a copy, because a va_list cannot be read twice. A format error (negative n)
// gives an empty line.
std::string Format(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  char small[512];
  int n = vsnprintf(small, sizeof(small), format, copy);
  va_end(copy);
  if (n < 0)
    return {};
  if (static_cast<size_t>(n) < sizeof(small))
    return std::string(small, n);
  std::string out(n, '\0');
  vsnprintf(out.data(), n + 1, format, args);
  return out;
}

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "YYYY-MM-DD" with an optional "_N", N from 1 as the log counts.
bool IsBackupMark(std::string_view mark) {
  // Only the shape is checked, not whether the digits form a real date. After the ten characters
  // comes nothing, or "_" and a number without a leading zero, so "_0" and "_01" are not backups.
  if (mark.size() < 10 || !AllDigits(mark.substr(0, 4)) || mark[4] != '-' ||
      !AllDigits(mark.substr(5, 2)) || mark[7] != '-' || !AllDigits(mark.substr(8, 2)))
    return false;
  std::string_view counter = mark.substr(10);
  if (counter.empty())
    return true;
  return counter.size() >= 2 && counter[0] == '_' && counter[1] != '0' &&
         AllDigits(counter.substr(1));
}

}  // namespace

bool IsLogFamilyName(const std::string& log_path, std::string_view name) {
  std::string stem = FileStem(log_path);
  std::string ext = FileExtension(log_path);
  if (name == stem + ext)
    return true;
  // For "/var/log/app.log" the stem is "app" and the extension ".log", so fixed is 8. A backup
  // name must be longer than 8, begin with "app_" and end with ".log", and what lies between is
  // the mark.
  size_t fixed = stem.size() + 1 + ext.size();
  if (name.size() <= fixed || name.substr(0, stem.size() + 1) != stem + "_" ||
      name.substr(name.size() - ext.size()) != ext)
    return false;
  return IsBackupMark(name.substr(stem.size() + 1, name.size() - fixed));
}

simpleLog::simpleLog(std::string path, const LogSystem& system, bool backup_on_start)
    : configured_(std::move(path)), system_(system), backup_on_start_(backup_on_start) {}

void simpleLog::Init() {
  if (configured_.empty())
    printf("[simpleLog::Log] log filename is empty\n");
  path_ = configured_;
  if (!backup_on_start_ || path_.empty())
    return;
  // Pruning runs before the rename, so the current file is among the five kept. The rename's
  // result is ignored, like the removals.
  Prune();
  system_.rename_file(path_, BackupName(system_.local_time()));
}

std::string simpleLog::BackupName(const std::tm& day) const {
  std::string folder = FolderOf(path_);
  std::string stem = FileStem(path_);
  std::string ext = FileExtension(path_);
  char date[32];
  snprintf(date, sizeof(date), "_%4d-%02d-%02d", day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
  std::string name = folder + stem + date + ext;
  // Tries the plain dated name, then "_1", "_2" and so on until a name does not open, so a second
  // start on the same day does not reuse the first backup's name.
  for (int counter = 1; OpensWithoutLink(name); ++counter)
    name = folder + stem + date + "_" + std::to_string(counter) + ext;
  return name;
}

// Keeps the newest five regular files of this log's family (the current
// file and its dated backups); nothing else of the folder is touched. Two
// files with the same time count once: the one listed later stays in.
void simpleLog::Prune() const {
  std::string folder = FolderOf(path_);
  std::map<int64_t, std::string> by_time;
  for (const PlainFile& file : system_.list_files(folder.empty() ? "./" : folder)) {
    if (IsLogFamilyName(path_, FileNameOf(file.path)))
      by_time[file.modified_ns] = file.path;
  }
  // The map is ordered by modification time, so begin() is the oldest file left.
  while (by_time.size() > kFamilyLimit) {
    system_.remove_file(by_time.begin()->second);
    by_time.erase(by_time.begin());
  }
}

std::string simpleLog::Prefix() const {
  std::tm t = system_.local_time();
  char buffer[96];
  snprintf(buffer, sizeof(buffer), "[%4d-%02d-%02d %d:%02d:%02d] %ld - ", t.tm_year + 1900,
           t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, system_.thread_id());
  return buffer;
}

void simpleLog::WriteLine(const std::string& message) {
  std::lock_guard<std::mutex> hold(lock_);
  AppendToFile(path_, Prefix() + message + "\n", kLogFileMode);
}

void simpleLog::Log(simpleLog* log, int /*level*/, const char* format, ...) {
  if (!log || !format)
    return;
  va_list args;
  va_start(args, format);
  std::string message = Format(format, args);
  va_end(args);
  // The message is taken as UTF-8 and converted for the locale, so characters the locale cannot
  // hold become "?".
  log->WriteLine(WideToAnsi(message));
}

simpleLog* simpleLog::Create(const std::string& path, const LogSystem& system) {
  std::lock_guard<std::mutex> hold(g_create_lock);
  // Later calls get the first logger; their own path and system are ignored.
  if (simpleLog* existing = g_instance.load())
    return existing;
  auto* log = new simpleLog(path, system);  // lives until the process ends
  log->Init();
  g_instance.store(log);
  return log;
}

simpleLog* simpleLog::Instance() {
  // Acquire pairs with the store in Create(), so a caller that sees the pointer also sees the
  // initialised logger.
  return g_instance.load(std::memory_order_acquire);
}
