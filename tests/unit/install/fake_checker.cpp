// A runtime checker for the tests. It appends to $QEL_FAKE_CHECKER_OUT what
// it found: "pid=<its pid>", "config=<its argv[0] + ".config", or
// "missing">" and "nogui=<NoGuiFromShim of the framework key, or
// "missing">"; then sleeps $QEL_FAKE_CHECKER_SLEEP_MS and exits with
// $QEL_FAKE_CHECKER_EXIT (default 0).
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/registry.h"

namespace {

std::string Config(const std::string& path) {
  std::ifstream in(path);
  if (!in)
    return "missing";
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string NoGui() {
  RegKey key;
  uint32_t value = 0;
  if (!key.Open(RegRoot::kLocalMachine, "SOFTWARE\\Microsoft\\.NETFramework") ||
      !key.ReadDword("NoGuiFromShim", &value))
    return "missing";
  return std::to_string(value);
}

}  // namespace

int main(int, char** argv) {
  if (const char* out = std::getenv("QEL_FAKE_CHECKER_OUT")) {
    std::ofstream file(out, std::ios::app);
    file << "pid=" << getpid() << "\n"
         << "config=" << Config(std::string(argv[0]) + ".config") << "\n"
         << "nogui=" << NoGui() << "\n";
  }
  if (const char* ms = std::getenv("QEL_FAKE_CHECKER_SLEEP_MS"))
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(ms)));
  const char* code = std::getenv("QEL_FAKE_CHECKER_EXIT");
  return code ? std::atoi(code) : 0;
}
