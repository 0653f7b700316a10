/*
 * Connects a CrashScene to the crash handler and picks the test fault. The report step reads the
 * scene only at crash time, so telemetry and mgr can be set or cleared after installation; mgr is
 * atomic because the step runs on whichever thread faulted.
 */
#include "app/crash_reporting.h"

#include "app/crash_handler.h"
#include "app/crash_trigger.h"
#include "platform/sysroot.h"

namespace {

// How long the crash event is given to reach the collector; the handler's
// deadline bounds it all.
constexpr int kCrashEventWaitMs = 5000;

}  // namespace

void InstallCrashReporting(CrashScene* scene) {
  CrashHandlerOptions options;
  // The scene is captured as a pointer, so a telemetry cleared before the crash skips the report.
  options.report = [scene](const CrashRecord& crash) {
    if (!scene->telemetry)
      return;
    scene->telemetry->ReportCrash(
        crash,
        [scene] {
          QelMgr* mgr = scene->mgr.load();
          return mgr != nullptr && mgr->FillTaskSummary();
        },
        kCrashEventWaitMs);
  };
  InstallCrashHandler(std::move(options));
}

void MaybeCrashForTest(InstallerTelemetry* telemetry) {
  // For "tracker-lock" the fault runs inside RunWithPropertiesLocked, so the report meets a lock
  // that is held. Any other value, or a null telemetry, goes to the plain overload.
  if (SandboxVariable("QEL_TEST_CRASH") == "tracker-lock" && telemetry) {
    MaybeCrashForTest([telemetry](const std::function<void()>& fault) {
      telemetry->tracker().RunWithPropertiesLocked(fault);
    });
    return;
  }
  MaybeCrashForTest();
}
