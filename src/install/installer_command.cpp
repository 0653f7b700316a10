/*
 * Builds a child installer's command in two forms at once: each Add method appends to both the log
 * text and the argument vector. The checked methods reject quotes, control characters and, for
 * AddValue, blanks before changing either form. SplitWindowsCommandLine turns free text into
 * vector elements, and IsSafeName and IsSafeRelativePath vet folder and executable names.
 */
#include "install/installer_command.h"

#include <algorithm>

namespace {

constexpr size_t kMaxWholeValue = 1024;

bool IsControl(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  // Bytes from 0x80 up are not control characters, so non-ASCII UTF-8 text passes.
  return u < 0x20 || u == 0x7F;
}

bool HasQuoteOrControl(const std::string& value) {
  return std::any_of(value.begin(), value.end(), [](char c) { return c == '"' || IsControl(c); });
}

}  // namespace

void InstallerCommand::AppendText(const std::string& part) {
  if (!text_.empty())
    text_ += ' ';
  text_ += part;
}

void InstallerCommand::Add(const std::string& flag) {
  AppendText(flag);
  argv_.push_back(flag);
}

bool InstallerCommand::AddValue(const std::string& flag, const std::string& value) {
  if (HasQuoteOrControl(value) || value.find(' ') != std::string::npos)
    return false;
  Add(flag + value);
  return true;
}

bool InstallerCommand::AddQuoted(const std::string& flag, const std::string& value) {
  if (HasQuoteOrControl(value))
    return false;
  // The quotes are for the log only; the vector element gets the raw value, which may contain
  // blanks.
  AppendText(flag + '"' + value + '"');
  argv_.push_back(flag + value);
  return true;
}

void InstallerCommand::AddSplit(const std::string& text) {
  // The text is not checked for quotes or control characters; it is split as given.
  if (text.empty())
    return;
  AppendText(text);
  std::vector<std::string> parts = SplitWindowsCommandLine(text);
  argv_.insert(argv_.end(), parts.begin(), parts.end());
}

bool InstallerCommand::AddWhole(const std::string& value) {
  if (value.size() > kMaxWholeValue || HasQuoteOrControl(value))
    return false;
  AppendText(value);
  argv_.push_back(value);
  return true;
}

std::vector<std::string> SplitWindowsCommandLine(const std::string& text) {
  std::vector<std::string> args;
  std::string current;
  bool started = false;  // an argument is open, possibly empty ("")
  bool quoted = false;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    char c = text[i];
    // A blank outside quotes closes an open argument, so "" on its own still yields one empty
    // element.
    if (!quoted && (c == ' ' || c == '\t')) {
      if (started)
        args.push_back(std::move(current));
      current.clear();
      started = false;
      ++i;
      continue;
    }
    started = true;
    if (c == '\\') {
      size_t end = text.find_first_not_of('\\', i);
      if (end == std::string::npos)
        end = n;
      size_t count = end - i;
      // Three backslashes then a quote give one backslash and a literal quote; two backslashes
      // give one backslash, and the quote toggles grouping.
      if (end < n && text[end] == '"') {
        current.append(count / 2, '\\');
        // An odd run escapes the quote; an even one leaves it to group.
        if (count % 2 == 1) {
          current += '"';
          ++end;
        }
      } else {
        current.append(count, '\\');
      }
      i = end;
    } else if (c == '"') {
      // Inside a group, "" yields a literal quote and grouping stays on.
      if (quoted && i + 1 < n && text[i + 1] == '"') {
        current += '"';
        i += 2;
      } else {
        quoted = !quoted;
        ++i;
      }
    } else {
      current += c;
      ++i;
    }
  }
  if (started)
    args.push_back(std::move(current));
  return args;
}

bool IsSafeName(const std::string& name) {
  if (name.empty() || name == "." || name == "..")
    return false;
  return std::none_of(name.begin(), name.end(),
                      [](char c) { return c == '/' || c == '\\' || IsControl(c); });
}

bool IsSafeRelativePath(const std::string& path) {
  if (path.empty() || path[0] == '/')
    return false;
  size_t start = 0;
  for (;;) {
    size_t slash = path.find('/', start);
    // With no further slash, substr takes the rest of the path; an empty component, as in "a//b"
    // or a trailing "/", fails IsSafeName.
    if (!IsSafeName(path.substr(start, slash - start)))
      return false;
    if (slash == std::string::npos)
      return true;
    start = slash + 1;
  }
}
