// Running an installer from the file that was checked.
#include "foundation/digest.h"
#include "foundation/log.h"
#include "install/qel_mgr.h"
#include "platform/checked_run.h"

// Returns the installer's exit code, or -1 when the file could not be opened, failed its check,
// did not start, or was stopped waiting for.
int QelMgr::RunExe(const std::string& path,
                   const std::vector<std::string>& argv,
                   const std::string& params,
                   bool skip_file_lock,
                   int64_t expected_size,
                   const std::string& md5_list) {
  LOG_INFO("[INFO] RunExe: \n path=[%s] \n param=[%s] \n hide=[%d], block=[%d].", path.c_str(),
           params.c_str(), 0, 1);
  CheckedRunRequest request;
  request.path = path;
  request.args = argv;
  // Through stop_ the wait can end early, as kStopped; the installer keeps running.
  request.stop = &stop_;
  request.make_executable = true;
  // Without a digest a size proves nothing; with one, both are checked on
  // the descriptor that then runs.
  if (!skip_file_lock && Md5ListHasDigest(md5_list)) {
    request.md5 = md5_list;
    request.expected_size = expected_size;
  }
  CheckedRunResult result = RunCheckedProgram(request);
  if (result.status == CheckedRunStatus::kOpenFailed ||
      result.status == CheckedRunStatus::kCheckFailed) {
    if (result.status == CheckedRunStatus::kCheckFailed)
      LOG_ERROR("[ERROR] RunExe, file=[%s] is not the package that was downloaded.", path.c_str());
    LOG_ERROR("[ERROR] RunExe failed! err=[%d]", result.system_error);
    return -1;
  }
  if (result.status == CheckedRunStatus::kStartFailed)
    LOG_ERROR("[ERROR] RunExe, start failed! err=[%d]", result.system_error);
  if (result.status == CheckedRunStatus::kStopped)
    LOG_WARN("[WARN] RunExe, stopped waiting; the installer goes on alone.");
  // Only kExited carries a real code. kStartFailed and kStopped return -1 like the open failures,
  // but were logged differently above.
  int code = result.status == CheckedRunStatus::kExited ? result.exit_code : -1;
  LOG_INFO("[INFO] RunExe ret=[%d].", code);
  return code;
}
