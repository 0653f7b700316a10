/*
 * Builds the pieces of the fork install. BuildForkCommand turns the host's language, version and
 * window into the child's argument vector, plus a quoted text for the log. HostInfoText,
 * HostInfoPath and WriteHostInfo produce and store the host information file. StartForkChild
 * launches the vector detached. These functions share no state, so the caller decides their order.
 */
#include "install/fork_install.h"

#include "foundation/file_util.h"
#include "foundation/json_object.h"
#include "foundation/log.h"
#include "platform/process.h"

namespace {

// A value as a command line would need it to stay one argument.
std::string Shown(const std::string& value) {
  // Plain values pass as they are. An empty value, or one with a blank, tab or quote, is wrapped
  // in quotes with each inner quote escaped, so a b"c becomes "a b\"c".
  if (value.find_first_of(" \t\"") == std::string::npos && !value.empty())
    return value;
  std::string quoted = "\"";
  for (char c : value)
    quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
  return quoted + "\"";
}

}  // namespace

ForkCommand BuildForkCommand(const std::string& exe,
                             const std::string& lang,
                             const std::string& version,
                             uint64_t window) {
  const std::pair<std::string, std::string> keys[] = {
      {"OnlyForkInstallDependent=", "1"},
      {"HostLang=", lang},
      {"HostVersion=", version},
      {"HostHwnd=", std::to_string(window)},
  };
  ForkCommand command;
  command.argv.push_back(exe);
  command.text = "\"" + exe + "\"";
  for (const auto& [key, value] : keys) {
    command.argv.push_back(key + value);
    // An empty value is written bare, as HostLang=, rather than as a pair of quotes; the vector
    // element is never quoted.
    command.text += " " + key + (value.empty() ? value : Shown(value));
  }
  return command;
}

std::string HostInfoText(const HostInfo& info) {
  CJsonObject json;
  json.AddMember("product_id", info.product_id);
  json.AddMember("prodcutver", info.product_version);
  json.AddMember("qelversion", info.own_version);
  json.AddMember("selectlang", info.select_lang);
  return json.ToCompactText();
}

std::string HostInfoPath(const std::string& folder, const std::string& timestamp) {
  return folder + "qel_fork_lumo_" + timestamp + ".txt";
}

bool WriteHostInfo(const std::string& path, const std::string& text) {
  // ReplaceFile's nonzero result is a failure code, which ErrnoText turns into words for the log.
  if (int error = ReplaceFile(path, text, 0644)) {
    LOG_ERROR("[ERROR] host info not written to [%s]: %s.", path.c_str(), ErrnoText(error).c_str());
    return false;
  }
  return true;
}

bool StartForkChild(const std::vector<std::string>& argv) {
  SpawnOptions options;
  options.stdin_path = options.stdout_path = options.stderr_path = "/dev/null";
  options.new_session = true;
  pid_t pid = 0;
  int error = 0;
  if (!SpawnDetachedProcess(argv, options, &pid, &error)) {
    LOG_ERROR("[ERROR] Fork install dependent, start failed! err=[%d]", error);
    return false;
  }
  return true;
}
