/*
 * Runs the installer's whole job without a window. It picks the installers' language from the
 * command line, from the host's value in a fork copy, or from the machine's locale. It then builds
 * the orchestrator and a SilentJob over it, and runs that job on the calling thread while a
 * watcher thread turns stop signals into a cancel. Stop signals are blocked before that thread
 * starts. The crash scene points at the orchestrator only while the job runs.
 */
#include "app/silent_mode.h"

#include <atomic>
#include <cstdio>
#include <thread>

#include "app/mgr_services.h"
#include "foundation/log.h"
#include "install/qel_mgr.h"
#include "install/silent_job.h"
#include "platform/signals.h"
#include "platform/terminal.h"

namespace {

// Accepts 1 to 16 ASCII letters, digits, '-' or '_': "zh-CN" passes, while "" and "en US" fail.
bool IsPlainCode(const std::string& code) {
  if (code.empty() || code.size() > 16)
    return false;
  for (char c : code) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '_';
    if (!plain)
      return false;
  }
  return true;
}

}  // namespace

// Without a "Lang" argument the code comes from the current display language through GetLangCode,
// which falls back to "ENG", so that branch cannot fail.
bool ChooseSilentLanguage(const ArgumentMap& args, const LanguageTable& texts, std::string* code) {
  auto given = args.find("Lang");
  if (given == args.end()) {
    *code = texts.GetLangCode(texts.current_language());
    return true;
  }
  if (!IsPlainCode(given->second))
    return false;
  *code = given->second;
  return true;
}

// An empty host language falls back without a log line; only a non-empty value that is not a plain
// code is logged.
std::string ForkLanguage(const std::string& host_lang, const LanguageTable& texts) {
  if (IsPlainCode(host_lang))
    return host_lang;
  std::string code = texts.GetLangCode(texts.current_language());
  if (!host_lang.empty())
    LOG_WARN("[WARN] fork, host language [%s] is no code; installers get [%s].", host_lang.c_str(),
             code.c_str());
  return code;
}

int RunSilentMode(InstallerState& state,
                  LanguageTable& texts,
                  ServiceClient& service,
                  InstallerTelemetry& telemetry,
                  CrashScene& crash) {
  std::string language;
  // A fork copy never reads a Lang argument; its language comes only from the host value stored at
  // start-up.
  if (state.fork_mode) {
    language = ForkLanguage(state.run_state.select_lang, texts);
  } else if (ChooseSilentLanguage(state.args, texts, &language)) {
    // What a fork copy is handed as the host's language.
    state.run_state.SetSelectLang(language);
  } else {
    LOG_ERROR("[ERROR] silent, invalid Lang value.");
    fprintf(stderr, "Lang= wants a language code such as en or zh-CN\n");
    // No orchestrator, thread or telemetry has been set up yet, so this return leaves nothing to
    // undo.
    return kSilentFailed;
  }
  // Before any thread starts, so that the signals reach the watcher alone.
  BlockStopSignals();
  // As the window's initialisation does: the fork copy reports one record
  // per product it installs.
  telemetry.tracker().SetEnabled(true, state.fork_mode);
  QelMgr mgr(MakeMgrServices(state, service, telemetry));
  crash.mgr = &mgr;
  SilentJobOptions options;
  options.language = language;
  // Progress is drawn only for a non-fork run whose standard error (descriptor 2) is a terminal;
  // the width falls back to 80 when it is unknown or not positive.
  options.show_progress = !state.fork_mode && IsTerminal(2);
  options.progress_columns = options.show_progress ? TerminalColumns(2) : 80;
  if (options.progress_columns <= 0)
    options.progress_columns = 80;
  options.after_start = [&telemetry] { MaybeCrashForTest(&telemetry); };
  SilentJob job(mgr, mgr.telemetry(), options);

  std::atomic<bool> done{false};
  // Polls in 200 ms steps so it notices `done` soon after Run returns; a signal only asks the job
  // to cancel, and Run still returns by itself.
  std::thread watcher([&] {
    while (!done) {
      if (WaitForStopSignalFor(200) != 0)
        job.Cancel();
    }
  });
  int code = job.Run();
  // Must be set before the join, or the watcher would loop forever and join would never return.
  done = true;
  watcher.join();
  // Cleared before `mgr` goes out of scope, so a crash report never sees a destroyed orchestrator.
  crash.mgr = nullptr;
  return code;
}
