/*
 * Starts a program for the desktop user through a double fork. MakePlan builds every string and
 * pointer array before any fork. The first child forks the grandchild, reports its pid through a
 * close-on-exec pipe and exits. The grandchild takes the user's identity, changes folder and tries
 * each candidate with execve, reporting an errno only if all fail. The caller reaps the first
 * child and reads reports until the pipe closes, so the result is known only once exec has
 * succeeded or failed.
 */
#include "platform/desktop_launch.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/child_start.h"
#include "platform/descriptor.h"
#include "platform/desktop_user.h"

namespace {

// What the two children tell the caller through the report pipe. Each
// message is one write below PIPE_BUF, so the two never interleave.
struct Report {
  char kind;  // 'P': the program's pid; 'E': the errno of a failed step
  int value;
};

// Everything the grandchild needs, made before the fork: after it only
// async-signal-safe calls may run.
struct ChildPlan {
  std::vector<std::string> candidates;  // paths to try, in order
  std::vector<char*> argv;
  std::vector<std::string> env_text;
  std::vector<char*> env;
  std::string folder;
  bool folder_given = false;  // else a home that may be missing: "/" then
  // Set only for another user; uid, gid and groups are then applied in the grandchild.
  bool switch_user = false;
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;
};

// The whole struct goes out in one write. A failed write is dropped, and ReadReports then sees no
// report from this child.
void SendReport(int fd, char kind, int value) {
  Report report{kind, value};
  ssize_t ignored = write(fd, &report, sizeof(report));
  (void)ignored;
}

// The reason travels through the pipe. The exit status is never read for it.
[[noreturn]] void FailInChild(int fd, int error) {
  SendReport(fd, 'E', error);
  _exit(127);
}

// The identity switch happens before chdir, so the folder is entered with the user's permissions.
// With no folder in the plan, the caller's folder stays.
[[noreturn]] void ExecInGrandchild(const ChildPlan& plan, int report_fd) {
  ResetSignalsInChild();
  setsid();
  int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null_fd < 0 || dup2(null_fd, 0) < 0)
    FailInChild(report_fd, errno);
  // setgroups and setgid must come before setuid, because once the uid is no longer root both
  // would fail.
  if (plan.switch_user && (setgroups(plan.groups.size(), plan.groups.data()) != 0 ||
                           setgid(plan.gid) != 0 || setuid(plan.uid) != 0)) {
    FailInChild(report_fd, errno);
  }
  // A given folder that fails is fatal. A defaulted home that fails falls back to "/".
  if (!plan.folder.empty() && chdir(plan.folder.c_str()) != 0 &&
      (plan.folder_given || chdir("/") != 0)) {
    FailInChild(report_fd, errno);
  }
#ifdef SYS_close_range
  // Nothing of ours reaches the program (the report pipe closes on exec).
  syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */);
#endif
  // As execvp does: a file found but not runnable beats one not found.
  int error = ENOENT;
  // Example: /a/app fails with ENOENT and /b/app with EACCES, so error becomes EACCES and the loop
  // goes on. A later ENOENT leaves it at EACCES, while an errno such as ENOEXEC stops the loop at
  // once.
  for (const std::string& candidate : plan.candidates) {
    execve(candidate.c_str(), plan.argv.data(), plan.env.data());
    if (errno != ENOENT && errno != ENOTDIR)
      error = errno;
    if (error != ENOENT && error != EACCES)
      break;
  }
  // Reached only when every execve has returned.
  FailInChild(report_fd, error);
}

// A name with a '/' is used as it is. Otherwise each absolute PATH entry gives a candidate, and
// empty or relative entries are skipped. Example: "app" with "/usr/bin::bin:/opt/x" gives
// /usr/bin/app and /opt/x/app. The loop runs while begin <= size, so a trailing entry is still
// read.
std::vector<std::string> Candidates(const std::string& program, const std::string& path_list) {
  if (program.find('/') != std::string::npos)
    return {program};
  std::vector<std::string> found;
  size_t begin = 0;
  while (begin <= path_list.size()) {
    size_t end = path_list.find(':', begin);
    if (end == std::string::npos)
      end = path_list.size();
    std::string folder = path_list.substr(begin, end - begin);
    if (!folder.empty() && folder[0] == '/')
      found.push_back(folder + "/" + program);
    begin = end + 1;
  }
  return found;
}

// Returns 0 or an errno. The pointers in argv point into launch.argv, and those in env point into
// plan->env_text. Both must stay unchanged until the fork.
int MakePlan(const DesktopLaunch& launch, ChildPlan* plan) {
  if (launch.argv.empty())
    return EINVAL;
  if (launch.argv[0].empty())
    return ENOENT;
  DesktopUser user;
  if (!FindDesktopUser(&user))
    return EPERM;
  plan->env_text = DesktopUserEnvironment(user);
  std::string path_list = EnvironmentValue(plan->env_text, "PATH");
  plan->candidates = Candidates(launch.argv[0], path_list.empty() ? "/usr/bin:/bin" : path_list);
  if (plan->candidates.empty())
    return ENOENT;
  for (const std::string& arg : launch.argv)
    plan->argv.push_back(const_cast<char*>(arg.c_str()));
  plan->argv.push_back(nullptr);
  for (std::string& entry : plan->env_text)
    plan->env.push_back(entry.data());
  plan->env.push_back(nullptr);
  plan->folder = launch.working_folder;
  plan->folder_given = !plan->folder.empty();
  if (user.other) {
    plan->switch_user = true;
    plan->uid = user.uid;
    plan->gid = user.gid;
    int count = 64;
    plan->groups.resize(static_cast<size_t>(count));
    // When 64 slots are too few, getgrouplist returns -1 and stores the count it needs, so it is
    // retried once at that size. A second failure leaves only the primary gid.
    if (getgrouplist(user.name.c_str(), user.gid, plan->groups.data(), &count) < 0) {
      plan->groups.resize(static_cast<size_t>(count));
      if (getgrouplist(user.name.c_str(), user.gid, plan->groups.data(), &count) < 0)
        count = 0;
    }
    plan->groups.resize(static_cast<size_t>(count));
    if (plan->groups.empty())
      plan->groups.push_back(user.gid);
    // folder_given stays false here, so a missing home falls back to "/" in the grandchild.
    if (plan->folder.empty())
      plan->folder = user.home.empty() ? "/" : user.home;
  }
  return 0;
}

// Reads the children's reports until both have closed the pipe.
DesktopLaunchResult ReadReports(int fd) {
  DesktopLaunchResult result;
  result.error = EIO;  // no pid reported: the first child failed
  Report report{};
  ssize_t n;
  // End of file comes only when the parent's, the first child's and the grandchild's write ends
  // are all closed. The grandchild's closes at exec (O_CLOEXEC) or at its exit.
  while ((n = read(fd, &report, sizeof(report))) != 0) {
    if (n < 0 && errno == EINTR)
      continue;
    if (n != static_cast<ssize_t>(sizeof(report)))
      break;
    // A 'P' counts only while no error is set, and an 'E' always overwrites. So whichever order
    // the two children write in, a failure of the grandchild wins.
    if (report.kind == 'P' && result.error == EIO) {
      result.pid = report.value;
      result.error = 0;
    } else if (report.kind == 'E') {
      result.error = report.value;
    }
  }
  return result;
}

}  // namespace

DesktopLaunchResult LaunchForDesktopUser(const DesktopLaunch& launch) {
  DesktopLaunchResult result;
  ChildPlan plan;
  result.error = MakePlan(launch, &plan);
  if (result.error != 0)
    return result;
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    result.error = errno;
    return result;
  }
  Descriptor read_end(report[0]);
  Descriptor write_end(report[1]);
  pid_t child;
  int fork_error = 0;
  {
    SignalsBlocked blocked;
    child = fork();
    // errno is taken at once, before the end of the scope can change it.
    fork_error = errno;
    if (child == 0) {
      pid_t grandchild = fork();
      if (grandchild == 0)
        ExecInGrandchild(plan, write_end.get());
      if (grandchild < 0)
        FailInChild(write_end.get(), errno);
      SendReport(write_end.get(), 'P', grandchild);
      _exit(0);
    }
  }
  if (child < 0) {
    result.error = fork_error;
    return result;
  }
  // The parent's own write end must close first, or read would never see end of file.
  write_end.Reset();
  int status = 0;
  // Reaps the first child, which exits right after its report. The grandchild is never waited for.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  result = ReadReports(read_end.get());
  if (result.error != 0)
    result.pid = 0;
  return result;
}
