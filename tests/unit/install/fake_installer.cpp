// A package installer for the tests: writes its arguments, one a line, to
// $QEL_FAKE_ARGV_DIR/argv-<pid>.txt (pid from its "/PID=" switch, "none"
// without one) and exits with $QEL_FAKE_EXIT_<pid>, else $QEL_FAKE_EXIT,
// else 0.
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  std::string pid = "none";
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("/PID=", 0) == 0)
      pid = arg.substr(5);
  }
  if (const char* dir = std::getenv("QEL_FAKE_ARGV_DIR")) {
    std::ofstream out(std::string(dir) + "/argv-" + pid + ".txt");
    for (int i = 1; i < argc; ++i)
      out << argv[i] << "\n";
  }
  const char* code = std::getenv(("QEL_FAKE_EXIT_" + pid).c_str());
  if (!code)
    code = std::getenv("QEL_FAKE_EXIT");
  return code ? std::atoi(code) : 0;
}
