// The orchestrator's services from what start-up loaded: the same for the
// window and for silent mode.
#ifndef QEL_APP_MGR_SERVICES_H_
#define QEL_APP_MGR_SERVICES_H_

#include "app/startup.h"
#include "install/qel_mgr.h"
#include "service/service_client.h"
#include "telemetry/installer_telemetry.h"

QelMgrServices MakeMgrServices(InstallerState& state,
                               ServiceClient& service,
                               InstallerTelemetry& telemetry);

#endif  // QEL_APP_MGR_SERVICES_H_
