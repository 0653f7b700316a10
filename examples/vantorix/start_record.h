// The product's record of its starts: one JSON line per start, appended to
// a file of the machine (under $QEL_SYSROOT), so that tests and the demo see
// that the product was started and with which arguments.
#ifndef QEL_EXAMPLES_VANTORIX_START_RECORD_H_
#define QEL_EXAMPLES_VANTORIX_START_RECORD_H_

#include <string>
#include <vector>

// {"time": <seconds since 1970>, "pid": <pid>, "args": [<argv after the
// program>]}.
std::string StartRecordLine(int64_t time, int pid, const std::vector<std::string>& args);

// Appends the line to `machine_path` (resolved under the sysroot), making
// its folder. Returns 0 or the errno value of the failure.
int RecordStart(const std::string& machine_path, const std::vector<std::string>& args);

// Appends `line` to `machine_path` the same way.
int AppendMachineRecord(const std::string& machine_path, const std::string& line);

#endif  // QEL_EXAMPLES_VANTORIX_START_RECORD_H_
