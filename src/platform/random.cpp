/*
 * Fills buffers from getrandom through TransferAll, which is handed the remaining span each time.
 * Weak entropy is gathered by appending the raw bytes of three clocks, both process ids, a stack
 * address, the boot id and the host name.
 */
#include "platform/random.h"

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

#include "platform/proc_text.h"
#include "platform/transfer_all.h"

namespace {

template <typename T>
void Append(std::string* bytes, const T& value) {
  bytes->append(reinterpret_cast<const char*>(&value), sizeof(value));
}

}  // namespace

bool CryptoRandomBytes(void* buffer, size_t size) {
  return TransferAll(static_cast<unsigned char*>(buffer), size,
                     [](unsigned char* at, size_t left) { return getrandom(at, left, 0); });
}

std::string WeakEntropy() {
  std::string bytes;
  for (clockid_t clock : {CLOCK_REALTIME, CLOCK_MONOTONIC, CLOCK_PROCESS_CPUTIME_ID}) {
    timespec now{};
    clock_gettime(clock, &now);
    Append(&bytes, now);
  }
  Append(&bytes, getpid());
  Append(&bytes, getppid());
  const void* where = &bytes;
  Append(&bytes, where);
  bytes += ReadProcText("/proc/sys/kernel/random/boot_id");
  // The buffer is zero-filled and gethostname is given one byte less, so a truncated host name
  // still ends in NUL for strlen.
  char host[256] = {};
  gethostname(host, sizeof(host) - 1);
  bytes.append(host, strlen(host));
  return bytes;
}
