#include "app/crash_handler.h"

#include "foundation/log.h"
#include "platform/crash_dump.h"
#include "platform/crash_section.h"
#include "platform/fault_handler.h"
#include "platform/known_folders.h"

namespace {

// A signal handler has no object to be handed: the options live here from
// installation to the end of the process.
CrashHandlerOptions* g_options = nullptr;

// Async-signal-safe up to the dump; from the record on, best effort under
// the deadline.
void OnFault(const FaultInfo& fault) {
  const CrashHandlerOptions& options = *g_options;
  ArmCrashDeadline(options.deadline_ms);
  static CrashSection where;
  FindCrashSection(fault.address, &where);
  WriteCrashDump(options.dump_path.c_str(), fault, where);

  CrashRecord record = MakeCrashRecord(fault.code, fault.address, where.found, where.module,
                                       where.section, where.offset);
  LOG_ERROR("[ERROR] crash, code=[0x%08X], address=[%s], module=[%s], section=[%s], offset=[%u].",
            record.code, CrashAddressText(record.address).c_str(), record.module.c_str(),
            record.section.c_str(), record.offset);
  if (options.report)
    options.report(record);
}

}  // namespace

CrashRecord MakeCrashRecord(uint32_t code,
                            uint64_t address,
                            bool found,
                            const char* module,
                            const char* section,
                            uint32_t offset) {
  CrashRecord record;
  record.crash = 1;
  record.code = code;
  record.address = address;
  if (found) {
    record.module = module;
    record.section = section;
    record.offset = offset;
  }
  return record;
}

bool InstallCrashHandler(CrashHandlerOptions options) {
  if (options.dump_path.empty())
    options.dump_path = OwnExecutablePath() + ".dmp";
  if (!g_options)
    g_options = new CrashHandlerOptions(std::move(options));
  else
    *g_options = std::move(options);
  return InstallFaultHandler(OnFault);
}
