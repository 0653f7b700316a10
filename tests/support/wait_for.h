// Waiting in a test for a state another thread or process reaches.
#ifndef QEL_TESTS_SUPPORT_WAIT_FOR_H_
#define QEL_TESTS_SUPPORT_WAIT_FOR_H_

#include <chrono>
#include <thread>

// Polls `done` until it holds; false after a limit that only a broken build
// reaches.
template <typename F>
bool WaitFor(F done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

#endif  // QEL_TESTS_SUPPORT_WAIT_FOR_H_
