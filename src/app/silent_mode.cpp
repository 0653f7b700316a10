#include "app/silent_mode.h"

#include <atomic>
#include <cstdio>
#include <thread>

#include "foundation/log.h"
#include "install/qel_mgr.h"
#include "install/silent_job.h"
#include "platform/signals.h"
#include "platform/terminal.h"

namespace {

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

QelMgrServices ServicesFrom(InstallerState& state, ServiceClient& service) {
  QelMgrServices services;
  services.config = state.config;
  services.run_state = &state.run_state;
  services.fork_mode = state.fork_mode;
  services.engine_context = state.engine;
  services.service = &service;
  services.related_ids = [&service](int product_id, const std::string& client_sign) {
    return service.strategy().GetRelationProductIds(product_id, client_sign);
  };
  return services;
}

}  // namespace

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

int RunSilentMode(InstallerState& state, LanguageTable& texts, ServiceClient& service) {
  std::string language;
  if (!ChooseSilentLanguage(state.args, texts, &language)) {
    LOG_ERROR("[ERROR] silent, invalid Lang value.");
    fprintf(stderr, "Lang= wants a language code such as en or zh-CN\n");
    return kSilentFailed;
  }
  // Before any thread starts, so that the signals reach the watcher alone.
  BlockStopSignals();
  QelMgr mgr(ServicesFrom(state, service));
  SilentJobOptions options;
  options.language = language;
  options.show_progress = IsTerminal(2);
  options.progress_columns = options.show_progress ? TerminalColumns(2) : 80;
  if (options.progress_columns <= 0)
    options.progress_columns = 80;
  SilentJob job(mgr, mgr.telemetry(), options);

  std::atomic<bool> done{false};
  std::thread watcher([&] {
    while (!done) {
      if (WaitForStopSignalFor(200) != 0)
        job.Cancel();
    }
  });
  int code = job.Run();
  done = true;
  watcher.join();
  return code;
}
