// What the orchestrator tells the window (or silent mode) about the
// packages. OnFinished and OnProgress come on the engine's thread, OnInstall
// on the install thread: an implementation hands window work to its own
// thread.
#ifndef QEL_INSTALL_QEL_NOTIFY_HANDLER_H_
#define QEL_INSTALL_QEL_NOTIFY_HANDLER_H_

#include <cstdint>

#include "install/package_task.h"

class QelNotifyHandler {
 public:
  virtual ~QelNotifyHandler() = default;
  // A package download ended; 0 for success.
  virtual void OnFinished(const PackageTask& task, int code) = 0;
  // Sums over every package, and how many packages have begun to arrive.
  virtual void OnProgress(uint64_t total, uint64_t downloaded, int32_t count, int32_t active) = 0;
  // A package installation ended with the result passed on.
  virtual void OnInstall(const PackageTask& task, int code) = 0;
};

#endif  // QEL_INSTALL_QEL_NOTIFY_HANDLER_H_
