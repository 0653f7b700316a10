/*
 * Turns key=value arguments into a map and answers the mode questions from it. ParseCommandLine
 * converts arguments that are not UTF-8 through AnsiToWide and splits each at its first '='.
 * IsForkMode, IsSilentMode and ArgumentValue then read that map. ParseHostWindow checks the
 * decimal text of a handle on its own.
 */
#include "app/command_line.h"

#include "foundation/text.h"

namespace {

// Walks the text one encoded sequence at a time; a length of 0 marks a malformed sequence and
// rejects the whole argument. Empty text counts as UTF-8.
bool IsUtf8(const std::string& text) {
  std::string_view rest = text;
  while (!rest.empty()) {
    size_t n = Utf8SequenceLength(rest);
    if (n == 0)
      return false;
    rest.remove_prefix(n);
  }
  return true;
}

}  // namespace

ArgumentMap ParseCommandLine(const std::vector<std::string>& args) {
  ArgumentMap map;
  for (const std::string& raw : args) {
    std::string arg = IsUtf8(raw) ? raw : AnsiToWide(raw);
    // Only the first '=' splits, so "Lang=a=b" gives key Lang and value "a=b"; map[] overwrites,
    // so a repeated key keeps its last value.
    size_t eq = arg.find('=');
    if (eq == std::string::npos)
      map[arg] = std::string();
    else
      map[arg.substr(0, eq)] = arg.substr(eq + 1);
  }
  return map;
}

bool IsForkMode(const ArgumentMap& args) {
  return ArgumentValue(args, "OnlyForkInstallDependent") == "1";
}

bool IsSilentMode(const ArgumentMap& args) {
  return ArgumentValue(args, "Silent") == "1";
}

// Only keys are checked, so "--help=x" also counts, since its key is "--help".
bool IsHelpRequest(const ArgumentMap& args) {
  return args.count("--help") || args.count("-h") || args.count("/?");
}

std::string ArgumentValue(const ArgumentMap& args, const std::string& key) {
  auto it = args.find(key);
  return it == args.end() ? std::string() : it->second;
}

// UINT64_MAX has 20 digits, hence the length limit. The overflow test rejects
// "18446744073709551616" at its last digit but accepts "18446744073709551615". Leading zeros pass,
// so "007" gives 7, and `handle` is written only on success.
bool ParseHostWindow(const std::string& text, uint64_t* handle) {
  if (text.empty() || text.size() > 20)
    return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return false;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10)
      return false;
    value = value * 10 + digit;
  }
  *handle = value;
  return true;
}
