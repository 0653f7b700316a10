/*
 * Builds the one-line JSON record of a start and appends it to a file. StartRecordLine turns a
 * time, a pid and the arguments into compact JSON ending in a newline. RecordStart stamps the line
 * with the current clock and this process's id, then hands it to AppendMachineRecord, which
 * resolves the path under the sysroot, makes the folder chain and appends the line.
 */
#include "start_record.h"

#include <cerrno>
#include <cstdint>

#include "foundation/file_util.h"
#include "foundation/json_object.h"
#include "foundation/path.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/sysroot.h"

std::string StartRecordLine(int64_t time, int pid, const std::vector<std::string>& args) {
  CJsonObject record;
  record.AddMember("time", time);
  record.AddMember("pid", static_cast<int32_t>(pid));
  // The array is created empty first, so a start with no arguments still gives "args": [].
  record.AddEmptyArrayMember("args");
  for (const std::string& arg : args) {
    // Each string is first stored as a member of a throwaway object, so that it can be appended to
    // the array as a JSON element through Child("v").
    CJsonObject holder;
    holder.AddMember("v", arg);
    record.Child("args").AppendElement(holder.Child("v"));
  }
  // The trailing newline keeps each start on a line of its own when records are appended one after
  // another.
  return record.ToCompactText() + "\n";
}

int RecordStart(const std::string& machine_path, const std::vector<std::string>& args) {
  return AppendMachineRecord(machine_path,
                             StartRecordLine(UnixTimeSeconds(), OwnProcessId(), args));
}

int AppendMachineRecord(const std::string& machine_path, const std::string& line) {
  std::string path = UnderSysroot(machine_path);
  std::string folder = FolderOf(path);
  // errno can be 0 after a failed folder creation, so EIO is returned instead, and the caller
  // never reads 0 as success.
  if (!folder.empty() && !CreateFolderChain(folder))
    return errno ? errno : EIO;
  return AppendToFile(path, line, 0644);
}
