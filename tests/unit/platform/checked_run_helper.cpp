// checked_run_helper exit N | signal N | args FILE [ARG...] | wait FIFO DONE |
//                    outputs FILE
//   exit:   ends with status N
//   signal: dies of signal N
//   args:   writes argv[0] and every ARG to FILE, each ended by a zero byte
//   wait:   reads FIFO to its end, then writes its process id to DONE
//   outputs: writes to FILE what its standard output and error are, one a line
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc >= 3 && strcmp(argv[1], "exit") == 0)
    return atoi(argv[2]);
  if (argc >= 3 && strcmp(argv[1], "signal") == 0) {
    int sig = atoi(argv[2]);
    signal(sig, SIG_DFL);
    raise(sig);
    return 100;
  }
  if (argc >= 3 && strcmp(argv[1], "outputs") == 0) {
    std::ofstream out(argv[2]);
    for (const char* fd : {"/proc/self/fd/1", "/proc/self/fd/2"}) {
      char target[4096] = {};
      ssize_t n = readlink(fd, target, sizeof(target) - 1);
      out << (n > 0 ? std::string(target, static_cast<size_t>(n)) : "?") << "\n";
    }
    return 0;
  }
  if (argc >= 3 && strcmp(argv[1], "args") == 0) {
    std::ofstream out(argv[2], std::ios::binary);
    out << argv[0] << '\0';
    for (int i = 3; i < argc; ++i)
      out << argv[i] << '\0';
    return out ? 0 : 101;
  }
  if (argc >= 4 && strcmp(argv[1], "wait") == 0) {
    std::ifstream fifo(argv[2], std::ios::binary);
    char c;
    while (fifo.get(c)) {
    }
    std::ofstream(std::string(argv[3]) + ".tmp") << getpid();
    return rename((std::string(argv[3]) + ".tmp").c_str(), argv[3]) == 0 ? 0 : 102;
  }
  fprintf(stderr, "usage: checked_run_helper exit|signal|args|wait ...\n");
  return 103;
}
