#include "app/crash_trigger.h"

#include "platform/sysroot.h"

namespace {

// Opaque to the compiler, so the write stays a real store through null.
int* volatile g_nowhere = nullptr;

// The fault is the point: the undefined-behaviour checker is to let it be.
__attribute__((noinline, no_sanitize("undefined"))) void WriteThroughNull() {
  *g_nowhere = 1;
}

bool Asked() {
  return !SandboxVariable("QEL_TEST_CRASH").empty();
}

}  // namespace

void MaybeCrashForTest() {
  if (Asked())
    WriteThroughNull();
}

void MaybeCrashForTest(const std::function<void(const std::function<void()>& fault)>& hold) {
  if (Asked())
    hold(WriteThroughNull);
}
