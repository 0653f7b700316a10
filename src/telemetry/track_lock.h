// A mutex that knows its owner, so that a crash handler running on the
// thread that holds it is told "busy" instead of waiting for itself.
#ifndef QEL_TELEMETRY_TRACK_LOCK_H_
#define QEL_TELEMETRY_TRACK_LOCK_H_

#include <atomic>
#include <mutex>
#include <thread>

class TrackLock {
 public:
  void lock() {
    mutex_.lock();
    owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  }
  // False when another thread, or this one, holds it.
  bool try_lock() {
    if (owner_.load(std::memory_order_relaxed) == std::this_thread::get_id())
      return false;
    if (!mutex_.try_lock())
      return false;
    owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    return true;
  }
  void unlock() {
    owner_.store(std::thread::id(), std::memory_order_relaxed);
    mutex_.unlock();
  }

 private:
  std::mutex mutex_;
  std::atomic<std::thread::id> owner_{};
};

// Takes `lock` for a scope: waiting, or only when it is free.
class TrackHold {
 public:
  TrackHold(TrackLock& lock, bool wait) : lock_(lock) {
    held_ = wait ? (lock_.lock(), true) : lock_.try_lock();
  }
  ~TrackHold() {
    if (held_)
      lock_.unlock();
  }
  TrackHold(const TrackHold&) = delete;
  TrackHold& operator=(const TrackHold&) = delete;
  bool held() const { return held_; }

 private:
  TrackLock& lock_;
  bool held_ = false;
};

#endif  // QEL_TELEMETRY_TRACK_LOCK_H_
