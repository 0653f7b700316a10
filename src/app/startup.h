// The process's start-up and shutdown: command line, log, administrator
// check, product configuration, run state, language texts, single instance,
// main window and message loop.
#ifndef QEL_APP_STARTUP_H_
#define QEL_APP_STARTUP_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/ui_host.h"
#include "config/product_config.h"
#include "config/run_state.h"
#include "engine/engine_context.h"

// What start-up builds and hands on.
struct InstallerState {
  bool fork_mode = false;
  bool silent = false;  // "Silent=1": the whole job without a window
  ArgumentMap args;
  ProductConfig config;
  RunState run_state;
  std::string host_version;
  bool has_host_window = false;
  uint64_t host_window = 0;
  uint64_t main_window = 0;
  // What the download engine is to run with (the endpoints' HTTP-DNS service).
  ns_Drav::EngineContext engine;
};

struct StartupOptions {
  ProductConfigServices config_services;
  // For the language texts; default: the own executable.
  ResourceReader read_resource;
  // Default: effective user id 0.
  std::function<bool()> is_elevated;
  // Without administrator rights: may start the installer again with them
  // and wait for that copy; true when it ran, with its exit code in
  // `exit_code`. Empty: the administrator check fails at once.
  std::function<
      bool(const std::vector<std::string>& args, const ArgumentMap& parsed, int* exit_code)>
      relaunch_elevated;
  // The crash handler and the engine's stop; either may be left empty.
  std::function<void()> install_crash_handler;
  std::function<void()> stop_engine;
  // Runs the job without a window (silent mode, and the fork copy) once
  // start-up is done; returns the exit code.
  std::function<int(InstallerState& state, LanguageTable& texts)> run_silent;
};

class LanguageTable;

// Exit codes.
constexpr int kExitOk = 0;
constexpr int kExitFailed = -1;

// Runs the installer with `args` (the argument vector without the program)
// until its main window ends; returns the exit code. `state` receives what
// was built.
int RunInstaller(const std::vector<std::string>& args,
                 IUiHost& ui,
                 const StartupOptions& options,
                 InstallerState* state);

// What "--help" prints.
const char* InstallerUsage();

// The single-instance lock's name: product name + "_qel" (+ "_fork").
std::string InstanceLockName(const std::string& product_name, bool fork_mode);

#endif  // QEL_APP_STARTUP_H_
