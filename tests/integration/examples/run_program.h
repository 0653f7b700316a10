// Runs a built program of the examples and tells how it ended.
#ifndef QEL_TESTS_INTEGRATION_EXAMPLES_RUN_PROGRAM_H_
#define QEL_TESTS_INTEGRATION_EXAMPLES_RUN_PROGRAM_H_

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

struct ProgramEnd {
  bool exited = false;
  int status = -1;  // exit status 0..255
  int signal = 0;   // the signal that ended it
  std::string err;  // what it wrote on stderr

  // The code the installer's checked run reads: the status as a signed byte.
  int code() const { return static_cast<int8_t>(status); }
};

inline std::string BinPath(const std::string& name) {
  return std::string(QEL_BIN_DIR) + "/" + name;
}

// Runs `argv` (argv[0] a full path) with the caller's environment and waits
// for it.
inline ProgramEnd RunProgram(const std::vector<std::string>& argv) {
  TempDir io;
  std::string err_path = io.path() + "err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT, 0600);
  std::vector<char*> args;
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  ProgramEnd end;
  pid_t pid = 0;
  int wait_status = 0;
  bool ran = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0 &&
             waitpid(pid, &wait_status, 0) == pid;
  posix_spawn_file_actions_destroy(&actions);
  if (!ran)
    return end;
  end.exited = WIFEXITED(wait_status);
  end.status = end.exited ? WEXITSTATUS(wait_status) : -1;
  end.signal = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
  end.err = ReadFile(err_path);
  return end;
}

#endif  // QEL_TESTS_INTEGRATION_EXAMPLES_RUN_PROGRAM_H_
