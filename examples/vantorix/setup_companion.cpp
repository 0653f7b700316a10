/*
 * Records what the companion's setup was handed and starts the installed companion program.
 * RecordHostInfo reads the file named by /HOSTINFOPATH up to kMaxHostInfo, turns a missing path or
 * failed read into an error text, and passes both to HostInfoRecordLine, whose single JSON line is
 * appended to the product's setup record.
 */
#include "setup_companion.h"

#include "foundation/file_util.h"
#include "foundation/json_object.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "start_record.h"

namespace {

// Read limit handed to ReadWholeFile: 65,536 bytes.
constexpr size_t kMaxHostInfo = 64 * 1024;

}  // namespace

std::string HostInfoRecordLine(int64_t time,
                               const SetupOptions& options,
                               const std::string& content,
                               const std::string& read_error) {
  CJsonObject record;
  record.AddMember("time", time);
  record.AddMember("notrun", options.no_run ? 1 : 0);
  record.AddMember("hostinfopath", options.host_info_path);
  record.AddMember("hostinfo", content);
  if (!read_error.empty())
    record.AddMember("hostinfoerror", read_error);
  return record.ToCompactText() + "\n";
}

int RecordHostInfo(const ProductIdentity& product, const SetupOptions& options) {
  std::string content, error;
  if (options.host_info_path.empty()) {
    error = "no /HOSTINFOPATH";
  } else if (int code = ReadWholeFile(options.host_info_path, &content, kMaxHostInfo)) {
    error = ErrnoText(code);
    // A failed read drops any content, so the record carries the error alone.
    content.clear();
  }
  return AppendMachineRecord(product.setup_log,
                             HostInfoRecordLine(UnixTimeSeconds(), options, content, error));
}

bool StartInstalledProgram(const std::string& program, std::string* error) {
  SpawnOptions options;
  // All three streams go to /dev/null and the child gets its own session. The pid is not waited
  // for.
  options.stdin_path = options.stdout_path = options.stderr_path = "/dev/null";
  options.new_session = true;
  pid_t pid = 0;
  int code = 0;
  if (SpawnProcess({program}, options, &pid, &code))
    return true;
  *error = ErrnoText(code);
  return false;
}
