/*
 * Turns a fault signal into the exception code and the name that crash records carry; both are
 * plain switches over constants.
 */
#include "platform/signal_codes.h"

#include <signal.h>

uint32_t ExceptionCodeOfSignal(int sig) {
  switch (sig) {
    case SIGSEGV:
      return 0xC0000005;
    case SIGBUS:
      return 0xC0000006;
    case SIGILL:
      return 0xC000001D;
    case SIGFPE:
      return 0xC0000094;
    case SIGABRT:
      return 0xC0000409;
    default:
      // Example: signal 15 gives 0xC000000F.
      return 0xC0000000u | static_cast<uint32_t>(sig);
  }
}

const char* FaultSignalName(int sig) {
  switch (sig) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGILL:
      return "SIGILL";
    case SIGFPE:
      return "SIGFPE";
    case SIGABRT:
      return "SIGABRT";
    default:
      return "signal";
  }
}
