/*
 * Keeps a registry of published windows that other processes of the same session can search. Each
 * process records its own windows in the `g_own` map, guarded by `g_lock`. It also writes one file
 * per window into the session's "windows" folder. Each file is named after the handle and holds a
 * header line, the class name and the title. Look-ups answer from the map first, then read the
 * foreign entries from the folder, deleting those whose process no longer exists.
 */
#include "toolkit/window_registry.h"

#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <unordered_map>

#include "foundation/file_util.h"
#include "foundation/log.h"
#include "platform/file_io.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/session_dir.h"
#include "toolkit/message_loop.h"
#include "toolkit/remote_messages.h"

namespace {

// The first line of every entry file; ReadEntry rejects a file whose first line differs.
constexpr char kHeader[] = "QELWIN1";
// Owner read-write, everyone else read-only.
constexpr unsigned kEntryMode = 0644;

struct Entry {
  std::string class_name;
  std::string title;
};

// This process's published windows, so that own look-ups need no files.
std::mutex g_lock;
// Keyed by handle; publishing the same handle again replaces its entry.
std::unordered_map<HWND, Entry> g_own;

std::string WindowsFolder() {
  std::string session = SessionDir();
  // With no session directory every caller skips the file side.
  if (session.empty())
    return {};
  return CreatePrivateFolder(session, "windows");
}

std::string EntryName(HWND hwnd) {
  char name[32];
  // Zero-padded lowercase hex, e.g. handle 0x2a gives "000000000000002a"; FindWindow only accepts
  // file names of exactly this 16-character form.
  snprintf(name, sizeof(name), "%016" PRIx64, static_cast<uint64_t>(hwnd));
  return name;
}

// "QELWIN1\n<class>\n<title>": the title may hold line feeds.
bool ReadEntry(const std::string& path, Entry* entry) {
  std::string text;
  if (ReadWholeFile(path, &text) != 0)
    return false;
  size_t header_end = text.find('\n');
  if (header_end == std::string::npos || text.compare(0, header_end, kHeader) != 0)
    return false;
  size_t class_end = text.find('\n', header_end + 1);
  if (class_end == std::string::npos)
    return false;
  entry->class_name = text.substr(header_end + 1, class_end - header_end - 1);
  // Everything after the second line feed is the title, e.g. "QELWIN1\nMain\nA\nB" gives class
  // "Main" and title "A\nB".
  entry->title = text.substr(class_end + 1);
  return true;
}

bool Matches(const Entry& entry, const char* class_name, const char* title) {
  // A null class or title matches any value, so with both null the first entry examined matches.
  return (!class_name || entry.class_name == class_name) && (!title || entry.title == title);
}

// The entry of another process's window; stale entries (dead process) are
// removed on the way.
bool LookupForeign(const std::string& folder, HWND hwnd, Entry* entry) {
  std::string path = folder + EntryName(hwnd);
  if (!ReadEntry(path, entry))
    return false;
  // Liveness is checked only after the file was read, so an unreadable file is left in place.
  if (!ProcessExists(ProcessOfWindow(hwnd))) {
    DeleteFile(path);
    return false;
  }
  return true;
}

}  // namespace

bool PublishWindow(HWND hwnd, const std::string& class_name, const std::string& title) {
  {
    std::lock_guard<std::mutex> hold(g_lock);
    // Recorded before any file work, so own look-ups succeed even when this function later returns
    // false.
    g_own[hwnd] = Entry{class_name, title};
  }
  std::string folder = WindowsFolder();
  if (folder.empty())
    return false;
  // The message server is started before the entry file is written.
  StartMessageServer();
  std::string path = folder + EntryName(hwnd);
  std::string text = std::string(kHeader) + "\n" + class_name + "\n" + title;
  if (ReplaceFile(path, text, kEntryMode) != 0) {
    LOG_ERROR("[ERROR] PublishWindow, cannot write=[%s]", path.c_str());
    return false;
  }
  return true;
}

void UnpublishWindow(HWND hwnd) {
  {
    std::lock_guard<std::mutex> hold(g_lock);
    // A handle this process never published returns here, and its file is left alone.
    if (!g_own.erase(hwnd))
      return;
  }
  std::string session = SessionDir();
  if (!session.empty())
    DeleteFile(session + "windows/" + EntryName(hwnd));
}

HWND FindWindow(const char* class_name, const char* title) {
  {
    std::lock_guard<std::mutex> hold(g_lock);
    // Own windows come first; among several matches, the map's iteration order decides.
    for (const auto& [hwnd, entry] : g_own)
      if (Matches(entry, class_name, title))
        return hwnd;
  }
  std::string folder = WindowsFolder();
  if (folder.empty())
    return 0;
  for (const std::string& path : ListFiles(folder, false, false)) {
    std::string name = path.substr(folder.size());
    if (name.size() != 16 || name.find_first_not_of("0123456789abcdef") != std::string::npos)
      continue;
    HWND hwnd = std::stoull(name, nullptr, 16);
    // Local handles are skipped, since the own map already answered for them.
    if (IsLocalWindowHandle(hwnd))
      continue;
    Entry entry;
    if (LookupForeign(folder, hwnd, &entry) && Matches(entry, class_name, title))
      return hwnd;
  }
  return 0;
}

bool IsWindow(HWND hwnd) {
  // A local handle with a message target counts as a window even without a published entry.
  return !GetWindowClassName(hwnd).empty() ||
         (IsLocalWindowHandle(hwnd) && FindMessageTarget(hwnd));
}

std::string GetWindowClassName(HWND hwnd) {
  if (hwnd == 0)
    return {};
  // Local handles are answered from the map alone, never from files.
  if (IsLocalWindowHandle(hwnd)) {
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = g_own.find(hwnd);
    return it == g_own.end() ? std::string() : it->second.class_name;
  }
  std::string session = SessionDir();
  Entry entry;
  if (session.empty() || !LookupForeign(session + "windows/", hwnd, &entry))
    return {};
  return entry.class_name;
}
