/*
 * Takes one process from its command line to its exit code. It parses the arguments, answers
 * --help, decides fork and silent mode, opens the log and configures the download engine. It then
 * checks administrator rights (optionally through an elevated relaunch) and loads the product
 * configuration, run state and language texts before taking the single-instance lock. Control then
 * passes either to the silent path (the StartupOptions callback) or to the window path through
 * IUiHost; both release the lock and then stop the engine. Fatal errors before that hand-off go
 * through Fail.
 */
#include "app/startup.h"

#include <cstdio>

#include "config/engine_endpoints.h"
#include "config/engine_waits.h"
#include "config/language_table.h"
#include "foundation/log.h"
#include "platform/instance_lock.h"
#include "platform/known_folders.h"
#include "platform/log_system.h"
#include "platform/process.h"

namespace {

constexpr const char* kNotAdmin =
    "You must be logged in as administrator when installing this program.";

// The log lives in the program's private folder: nobody else may plant a
// file or link there.
void OpenLog(bool fork_mode) {
  // An empty folder means no log file is created. An existing log instance is kept, so a second
  // call does not reopen it.
  std::string folder = GetPrivateTempFolder();
  if (!folder.empty() && !simpleLog::Instance())
    simpleLog::Create(folder + (fork_mode ? "hvForkQEL.log" : "hvQEL.log"), RealLogSystem());
  LOG_INFO("[INFO] start, fork=[%d].", fork_mode ? 1 : 0);
}

// A fatal start-up error: the log line, and in normal mode the message box;
// a silent run has no box, only standard error.
int Fail(IUiHost& ui, const InstallerState& s, const char* log_line, const char* message) {
  LOG_ERROR("%s", log_line);
  // In fork mode `silent` is always false, so a fork copy gets neither standard error nor a box,
  // only the log line.
  if (s.silent)
    fprintf(stderr, "%s\n", message);
  else if (!s.fork_mode)
    ui.ShowErrorBox(message, "Error");
  return kExitFailed;
}

// HostLang is stored even when empty; ForkLanguage checks it later. The host window is kept only
// when ParseHostWindow accepts the value, otherwise has_host_window stays false.
void TakeHostValues(InstallerState* s) {
  s->run_state.SetSelectLang(ArgumentValue(s->args, "HostLang"));
  s->host_version = ArgumentValue(s->args, "HostVersion");
  std::string hwnd = ArgumentValue(s->args, "HostHwnd");
  if (hwnd.empty())
    return;
  uint64_t handle = 0;
  if (!ParseHostWindow(hwnd, &handle)) {
    LOG_WARN("[WARN] set host hwnd, invalid value=[%s].", hwnd.c_str());
    return;
  }
  LOG_INFO("[INFO] set host hwnd=[%llx].", static_cast<unsigned long long>(handle));
  s->host_window = handle;
  s->has_host_window = true;
}

int RunWindow(IUiHost& ui,
              const StartupOptions& options,
              InstallerState* s,
              LanguageTable& texts,
              InstanceLock& lock) {
  int error = 0;
  if (!ui.InitThread(&error)) {
    LOG_ERROR("[ERROR] CoInitialize failed! err=[%d]", error);
    return kExitFailed;
  }
  ui.LoadSkin();
  // UninitThread here pairs with the InitThread that succeeded above.
  if (!ui.ConstructMainWindow(*s, texts)) {
    LOG_ERROR("[ERROR] create QelWnd failed!");
    ui.UninitThread();
    return kExitFailed;
  }
  s->main_window = ui.CreateMainWindow(s->config.ProductName, s->fork_mode);
  LOG_INFO("[INFO] QelWnd handle=[%llx]", static_cast<unsigned long long>(s->main_window));
  LOG_INFO("[INFO] MessageLoop");
  ui.RunMessageLoop();
  LOG_INFO("[INFO] MessageLoop end");

  // The window and thread are torn down before the lock is released, so a new copy can only start
  // after this one has let go of its window; the engine stops last.
  ui.UninitThread();
  lock.Release();
  if (options.stop_engine)
    options.stop_engine();
  LOG_INFO("[INFO] exit!");
  return kExitOk;
}

int RunSilent(const StartupOptions& options,
              InstallerState* s,
              LanguageTable& texts,
              InstanceLock& lock) {
  LOG_INFO("[INFO] silent mode");
  // An unset run_silent callback makes the silent path end with kExitFailed.
  int code = options.run_silent ? options.run_silent(*s, texts) : kExitFailed;
  lock.Release();
  if (options.stop_engine)
    options.stop_engine();
  LOG_INFO("[INFO] exit! code=[%d]", code);
  return code;
}

}  // namespace

const char* InstallerUsage() {
  return "Usage: qel-installer [KEY=VALUE]...\n"
         "Downloads, verifies and installs the product; without arguments in its window.\n"
         "\n"
         "  Silent=1      the whole job without a window or dialog: download, verify and\n"
         "                install the packages, then end (the product is not started);\n"
         "                a progress line on standard error when it is a terminal;\n"
         "                SIGINT or SIGTERM cancels, and the next run resumes\n"
         "  Lang=CODE     with Silent=1: the installers' language (default: the machine's)\n"
         "  --help        this text\n"
         "\n"
         "Exit codes: 0 installed; 1 failed; 2 a download failed; 3 an installer failed;\n"
         "4 no package for this system; 13 canceled; 255 start-up failed (see the log,\n"
         "hvQEL.log in the installer's temporary folder).\n"
         "Fork mode (started by the installer itself): OnlyForkInstallDependent=1\n"
         "HostLang=CODE HostVersion=A.B.C.D HostHwnd=N.\n";
}

// For product "Prod" this gives "Prod_qel", and "Prod_qel_fork" for a fork copy, so a fork copy's
// lock never collides with its host's.
std::string InstanceLockName(const std::string& product_name, bool fork_mode) {
  return product_name + "_qel" + (fork_mode ? "_fork" : "");
}

int RunInstaller(const std::vector<std::string>& args,
                 IUiHost& ui,
                 const StartupOptions& options,
                 InstallerState* s) {
  s->args = ParseCommandLine(args);
  // Help is answered before the log, the administrator check or any configuration.
  if (IsHelpRequest(s->args)) {
    fputs(InstallerUsage(), stdout);
    return kExitOk;
  }
  s->fork_mode = IsForkMode(s->args);
  // Silent=1 is ignored in a fork copy.
  s->silent = IsSilentMode(s->args) && !s->fork_mode;
  OpenLog(s->fork_mode);
  ConfigureEngineEndpoints(GetEndpoints(), &s->engine);
  // A reader set in the options is used for the engine waits too, so tests can supply both
  // resources.
  ConfigureEngineWaits(&s->engine.timing, options.read_resource);
  if (options.install_crash_handler)
    options.install_crash_handler();

  bool elevated = options.is_elevated ? options.is_elevated() : IsElevated();
  int elevated_code = 0;
  // True from the relaunch means an elevated copy already ran; its exit code becomes this
  // process's code.
  if (!elevated && options.relaunch_elevated &&
      options.relaunch_elevated(args, s->args, &elevated_code))
    return elevated_code;
  if (!elevated)
    return Fail(ui, *s,
                "[ERROR] You must be logged in as administrator when installing "
                "this program.",
                kNotAdmin);

  if (!LoadLocalXml(&s->config, options.config_services))
    return Fail(ui, *s, "[ERROR] LoadLocalXml failed!", "Load product xml error.");

  // Needs RunStateFile from the configuration loaded just above. The host's values are written
  // after ReadRunConfig, so in a fork copy they are the last written.
  s->run_state.Configure(s->config.RunStateFile, s->fork_mode);
  s->run_state.ReadRunConfig();
  if (s->fork_mode)
    TakeHostValues(s);

  LanguageTable texts;
  ResourceReader read = options.read_resource ? options.read_resource : ReadOwnResource;
  if (!texts.loadLangXML(s->config.ProductBrand, read))
    return Fail(ui, *s, "[ERROR] loadLangXML failed!", "Load lang xml error.");

  InstanceLock lock;
  int error = 0;
  InstanceLock::Result taken =
      lock.Acquire(InstanceLockName(s->config.ProductName, s->fork_mode), &error);
  // Another holder ends this run with kExitFailed: a silent run prints to standard error, a window
  // run raises the other copy's window, and a fork copy only logs.
  if (taken == InstanceLock::kHeldElsewhere) {
    LOG_WARN("[WARN] Already exist PreInstance.");
    if (s->silent)
      fprintf(stderr, "another copy of the installer is running\n");
    else if (!s->fork_mode)
      ui.ActivateRunningInstance(s->config.ProductName);
    return kExitFailed;
  }
  // A failed lock is only logged; the run continues without single-instance protection.
  if (taken == InstanceLock::kFailed)
    LOG_WARN("[WARN] single instance lock failed, err=[%d].", error);

  // A window's fork copy installs its dependents in a window that stays
  // hidden; the fork copy of a silent run, or one without a display, runs
  // the job as a silent run does.
  bool hidden_window = s->fork_mode && s->host_window != 0 && ui.HasDisplay();
  if (s->silent || (s->fork_mode && !hidden_window))
    return RunSilent(options, s, texts, lock);
  return RunWindow(ui, options, s, texts, lock);
}
