// An owned file descriptor, closed when it goes.
#ifndef QEL_PLATFORM_DESCRIPTOR_H_
#define QEL_PLATFORM_DESCRIPTOR_H_

#include <unistd.h>

#include <utility>

// Move-only owner of one descriptor. -1 means empty, and any value of 0 or more is closed on
// Reset, on move-assignment over it, or on destruction.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { Reset(); }
  // Moving leaves the source at -1, so only one object ever closes the descriptor.
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    // The self-move check keeps Reset from closing the descriptor that is about to be kept.
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void Reset(int fd = -1) {
    if (fd_ >= 0)
      close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

#endif  // QEL_PLATFORM_DESCRIPTOR_H_
