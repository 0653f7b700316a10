// What a crash reports through: the telemetry, and the orchestrator while a
// job runs, so that the track record carries the packages' state.
#ifndef QEL_APP_CRASH_REPORTING_H_
#define QEL_APP_CRASH_REPORTING_H_

#include <atomic>

#include "install/qel_mgr.h"
#include "telemetry/installer_telemetry.h"

struct CrashScene {
  InstallerTelemetry* telemetry = nullptr;
  std::atomic<QelMgr*> mgr{nullptr};
};

// Installs the crash handler with `scene`'s telemetry steps; `scene`
// lives as long as the process.
void InstallCrashReporting(CrashScene* scene);

// The test fault of a sandbox (QEL_TEST_CRASH): "tracker-lock" faults while
// the tracker's properties are held, any other value in the installer's
// own code. Nothing without it.
void MaybeCrashForTest(InstallerTelemetry* telemetry);

#endif  // QEL_APP_CRASH_REPORTING_H_
