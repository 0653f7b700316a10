/*
 * Opens a tool to free disk space on the volume that holds a folder. It uses the analyser when
 * that file exists, otherwise "xdg-open" on the mount point, and only logs the outcome.
 */
#include "ui/disk_cleanup.h"

#include <vector>

#include "foundation/log.h"
#include "platform/file_system.h"
#include "platform/volumes.h"

namespace {

std::string MountPointOf(const std::string& path) {
  std::vector<std::string> roots;
  for (const Volume& volume : FixedVolumes())
    roots.push_back(volume.root);
  std::string root = VolumeRootOf(path, roots);
  // When no fixed volume root holds the path, the system volume root is used.
  return root.empty() ? SystemVolumeRoot() : root;
}

}  // namespace

void StartDiskCleanup(const std::string& path,
                      const std::string& analyser,
                      const DesktopLauncher& launch) {
  DesktopLaunch program;
  std::string root = MountPointOf(path);
  program.argv = {IsRegularFile(analyser) ? analyser : std::string("xdg-open"), root};
  // An empty launcher falls back to LaunchForDesktopUser.
  DesktopLaunchResult result = launch ? launch(program) : LaunchForDesktopUser(program);
  LOG_INFO("[INFO] disk cleanup, start [%s] on [%s], error=[%d].", program.argv[0].c_str(),
           root.c_str(), result.error);
}
