// Waiting in a test for a state another thread or process reaches.
#ifndef QEL_TESTS_SUPPORT_WAIT_FOR_H_
#define QEL_TESTS_SUPPORT_WAIT_FOR_H_

#include <algorithm>
#include <chrono>
#include <thread>

// Polls `done` until it holds; false after a limit that only a broken build
// reaches (a longer one for a state that takes many steps of a program).
// The pause between polls grows from 5 to 50 ms: a state that comes at once
// is seen at once, and a long wait on a question that starts a process (a
// window search, say) leaves the machine to the programs under test.
template <typename F>
bool WaitFor(F done, std::chrono::seconds limit = std::chrono::seconds(60)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  auto pause = std::chrono::milliseconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
  return true;
}

#endif  // QEL_TESTS_SUPPORT_WAIT_FOR_H_
