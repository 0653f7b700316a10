/*
 * Checks follow-up page addresses, adds queries to them and finds a browser executable from
 * registry entries for a fixed list of browsers. Only paths that name an existing regular file are
 * accepted.
 */
#include "install/page_urls.h"

#include "platform/file_system.h"
#include "platform/registry.h"

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

bool HasUnsafeCharacter(const std::string& text) {
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    // Bytes are compared as unsigned so bytes above 0x7f pass, such as those in UTF-8 text. The
    // test at 0x20 and below catches the space and every control character.
    if (c <= 0x20 || c == 0x7f || c == '"')
      return true;
  }
  return false;
}

std::string ExistingFile(std::string path) {
  // Longer values are cut to 259 characters before the file check.
  path = path.substr(0, 259);
  return !path.empty() && IsRegularFile(path) ? path : std::string();
}

std::string AppPath(const std::string& program) {
  const std::string key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + program;
  for (RegView view : {RegView::k64, RegView::k32}) {
    RegKey reg;
    std::string path;
    if (reg.Open(RegRoot::kLocalMachine, key, view) && reg.ReadString("", &path)) {
      path = ExistingFile(path);
      if (!path.empty())
        return path;
    }
  }
  return {};
}

// The classes root: the user's classes over the machine's.
std::string OperaPath() {
  const std::string key = "Software\\Classes\\Applications\\opera.exe\\shell\\open\\command";
  for (RegRoot root : {RegRoot::kCurrentUser, RegRoot::kLocalMachine}) {
    RegKey reg;
    std::string command;
    if (!reg.Open(root, key, RegView::k64) || !reg.ReadString("", &command))
      continue;
    // The command is read as a quoted path: the text from its second character up to the next
    // quote. For example, "\"C:\\Opera\\opera.exe\" \"%1\"" gives C:\Opera\opera.exe.
    size_t quote = command.size() > 1 ? command.find('"', 1) : std::string::npos;
    // A command without a closing quote ends the search. The machine's root is read only when the
    // user's key or value is absent.
    if (quote == std::string::npos)
      return {};
    return ExistingFile(command.substr(1, quote - 1));
  }
  return {};
}

}  // namespace

std::string TrimBlanks(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsBlank(text[begin]))
    ++begin;
  while (end > begin && IsBlank(text[end - 1]))
    --end;
  return text.substr(begin, end - begin);
}

bool IsValidUrl(const std::string& text) {
  std::string trimmed = TrimBlanks(text);
  // The scheme is 7 characters, so 8 or more means at least one character follows it.
  bool plain = trimmed.rfind("http://", 0) == 0 && trimmed.size() >= 8;
  bool secure = text.rfind("https://", 0) == 0 && trimmed.size() > 8;
  return (plain || secure) && !HasUnsafeCharacter(trimmed);
}

std::string WithQuery(const std::string& url, const std::string& query) {
  return url + (url.find('?') == std::string::npos ? "?" : "&") + query;
}

std::string FindPreferredBrowser() {
  for (const char* program : {"chrome.exe", "firefox.exe", "Safari.exe"}) {
    std::string path = AppPath(program);
    if (!path.empty())
      return path;
  }
  return OperaPath();
}
