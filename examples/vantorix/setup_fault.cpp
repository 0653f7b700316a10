/*
 * Turns the value of P_EXIT into a SetupFault and applies the P_FAULT_ONCE rule. ParseSetupFault
 * tells "crash", "installed:<code>" and a bare code apart. TakeSetupFault reads the environment,
 * parses the value, then either drops the fault because the once-file exists or creates that file
 * so later runs skip it.
 */
#include "setup_fault.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

#include "foundation/file_util.h"
#include "platform/file_io.h"

namespace {

// An exit code as exit() takes it: -128 to 255.
bool ParseCode(std::string_view text, int* code) {
  // The whole text must be the number: "5x" and " 5" fail, a leading "-" is accepted, and "300"
  // parses but is out of range.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *code);
  return error == std::errc() && end == text.data() + text.size() && *code >= -128 && *code <= 255;
}

}  // namespace

SetupFault ParseSetupFault(const char* value) {
  SetupFault fault;
  if (!value || !*value)
    return fault;
  std::string_view text(value);
  constexpr std::string_view kInstalled = "installed:";
  if (text == "crash") {
    fault.kind = SetupFault::kCrash;
  } else if (text.starts_with(kInstalled)) {
    // "installed:3" gives kExitAfterInstall with code 3; "installed:" alone fails to parse and
    // gives kInvalid.
    fault.kind = ParseCode(text.substr(kInstalled.size()), &fault.code)
                     ? SetupFault::kExitAfterInstall
                     : SetupFault::kInvalid;
  } else {
    fault.kind = ParseCode(text, &fault.code) ? SetupFault::kExit : SetupFault::kInvalid;
  }
  return fault;
}

SetupFault TakeSetupFault(const std::string& env_prefix, std::string* note) {
  const char* value = getenv((env_prefix + "_EXIT").c_str());
  SetupFault fault = ParseSetupFault(value);
  if (fault.kind == SetupFault::kNone)
    return fault;
  *note = env_prefix + "_EXIT=" + value;
  const char* once = getenv((env_prefix + "_FAULT_ONCE").c_str());
  // An invalid value never touches the once-file, so it is reported on every run.
  if (!once || !*once || fault.kind == SetupFault::kInvalid)
    return fault;
  if (FileExists(once)) {
    *note += ", not applied: " + std::string(once) + " exists";
    return {};
  }
  // The once-file is created empty. If it cannot be made, the note says so but the fault still
  // applies this time.
  if (int error = AppendToFile(once, "", 0644))
    *note += ", cannot create " + std::string(once) + ": " + ErrnoText(error);
  return fault;
}
