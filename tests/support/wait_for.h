// Waiting in a test for a state another thread or process reaches.
#ifndef QEL_TESTS_SUPPORT_WAIT_FOR_H_
#define QEL_TESTS_SUPPORT_WAIT_FOR_H_

#include <chrono>
#include <thread>

// Polls `done` until it holds; false after a limit that only a broken build
// reaches (a longer one for a state that takes many steps of a program).
template <typename F>
bool WaitFor(F done, std::chrono::seconds limit = std::chrono::seconds(60)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

#endif  // QEL_TESTS_SUPPORT_WAIT_FOR_H_
