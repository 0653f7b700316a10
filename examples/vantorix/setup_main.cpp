// The product's silent installer: copies the product program it carries
// into the installation folder, registers the product and reports progress
// to the window that started it. The runtime also registers its framework
// keys; the companion records its host information (setup_companion.h). Exit 0 on success, 4 when
// the installation failed; test faults come from the environment (setup_fault.h).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "foundation/file_util.h"
#include "machine/system_info.h"
#include "platform/known_folders.h"
#include "platform/resources.h"
#include "setup_companion.h"
#include "setup_fault.h"
#include "setup_install.h"
#include "setup_log.h"
#include "setup_options.h"
#include "setup_registry.h"
#include "setup_runtime.h"
#include "this_product.h"

namespace {

// Every Fail gives this code; a kExit fault can give any code from -128 to 255, 4 included.
constexpr int kInstallFailed = 4;

// Brackets each argument so empty or spaced ones show: {"/S", ""} gives "[/S] []".
std::string Joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args)
    text += (text.empty() ? "[" : " [") + arg + "]";
  return text;
}

// Every return from main passes through here, so the exit code is always the last log line.
int Finish(const SetupLog& log, int code) {
  log.Line("exit code " + std::to_string(code));
  return code;
}

// Logs the reason only; main wraps the result in Finish so the code is logged too.
int Fail(const SetupLog& log, const std::string& why) {
  log.Line("error: " + why);
  return kInstallFailed;
}

// The companion records what it was handed and starts unless /NOTRUN; a
// failure of either is logged, the installation stands.
void FinishCompanion(const SetupOptions& options, const std::string& program, const SetupLog& log) {
  // RecordHostInfo returns 0 or an errno value; neither outcome here changes the exit code.
  if (int error = RecordHostInfo(kThisProduct, options))
    log.Line("cannot record the host information: " + ErrnoText(error));
  else
    log.Line("recorded host information [" + options.host_info_path + "]");
  if (options.no_run)
    return;
  std::string error;
  if (StartInstalledProgram(program, &error))
    log.Line("started " + program);
  else
    log.Line("cannot start " + program + ": " + error);
}

// Steps run in order: version, folder, files, registry, then the companion's extra. Progress goes
// out at 10, 60 and 100 percent, each only after the steps before it succeeded.
int Install(const SetupOptions& options,
            const std::map<std::string, std::string>& resources,
            const SetupLog& log) {
  std::string version = GetOwnVersion();
  if (version.empty())
    return Fail(log, "the package carries no version");
  std::string folder, error;
  if (!ResolveInstallFolder(kThisProduct, options.install_dir, &folder, &error))
    return Fail(log, error);
  log.Line("installing " + std::string(kThisProduct.name) + " " + version + " into " + folder);
  PostInstallProgress(options.window, 10);
  std::vector<std::string> installed;
  if (!InstallFiles(resources, folder, &installed, &error))
    return Fail(log, error);
  for (const std::string& path : installed)
    log.Line("installed " + path);
  PostInstallProgress(options.window, 60);
  InstallRecord record;
  record.version = version;
  record.folder = folder;
  record.program = folder + kThisProduct.name;
  record.uninstall = "\"" + folder + kUninstallerName + "\" /UNINSTALL";
  // Only the first eight characters of the timestamp text go into the record.
  record.date = GetTimestampText().substr(0, 8);
  // A runtime's framework keys come before the product's registration; if they fail, the product
  // stays unregistered while its files remain in the folder.
  if (kThisProduct.kind == ProductKind::kRuntime && !RegisterRuntime(folder, version))
    return Fail(log, "cannot write the runtime's registry keys");
  if (!RegisterProduct(kThisProduct, record))
    return Fail(log, "cannot write the registry");
  log.Line("registered " + std::string(kThisProduct.title) + " " + version);
  PostInstallProgress(options.window, 100);
  // Runs after progress 100 and cannot change the exit code.
  if (kThisProduct.kind == ProductKind::kCompanion)
    FinishCompanion(options, record.program, log);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  SetupOptions options = ParseSetupOptions(args);
  SetupLog log(options.log_path, std::string(kThisProduct.name) + " setup");
  log.Line("started with" + Joined(args));
  for (const std::string& arg : options.unknown)
    log.Line("unknown switch ignored: [" + arg + "]");

  std::map<std::string, std::string> resources;
  // Read first because install and uninstall both need the resource map.
  if (ReadAllResources(OwnExecutablePath(), &resources) != ResourceStatus::kOk)
    return Finish(log, Fail(log, "cannot read the package's own archive"));
  // Uninstall runs before the fault switches are read, so no fault applies to it.
  if (options.uninstall) {
    std::string error;
    if (!UninstallProduct(kThisProduct, resources, &error))
      return Finish(log, Fail(log, error));
    // The framework keys are removed after the product; the result is not checked.
    if (kThisProduct.kind == ProductKind::kRuntime)
      UnregisterRuntime();
    log.Line("uninstalled");
    return Finish(log, 0);
  }

  std::string note;
  // With P_FAULT_ONCE set, this call may also create the once-file.
  SetupFault fault = TakeSetupFault(kThisProduct.env_prefix, &note);
  if (!note.empty())
    log.Line("fault: " + note);
  switch (fault.kind) {
    case SetupFault::kInvalid:
      return Finish(log, Fail(log, "a fault switch that is not a code, installed:<code> or crash"));
    case SetupFault::kExit:
      // Exits before installing anything; a code of -1 is returned from main and becomes exit
      // status 255.
      return Finish(log, fault.code);
    case SetupFault::kCrash:
      log.Line("crashing on purpose");
      // The default action is restored so the raised signal kills the process and the exit shows
      // as a signal death.
      signal(SIGSEGV, SIG_DFL);
      raise(SIGSEGV);
      return Finish(log, kInstallFailed);  // not reached
    default:
      break;
  }
  int code = Install(options, resources, log);
  // installed:<code> replaces only a successful result; a failed install keeps code 4.
  if (code == 0 && fault.kind == SetupFault::kExitAfterInstall)
    code = fault.code;
  return Finish(log, code);
}
