// A TCP port on the loopback address that listens and never answers, so that
// a test can tell whether anything tried to connect to it.
#ifndef QEL_TESTS_SUPPORT_LISTENER_H_
#define QEL_TESTS_SUPPORT_LISTENER_H_

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

class Listener {
 public:
  Listener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(fd_, 16) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
  }
  ~Listener() {
    if (fd_ >= 0)
      close(fd_);
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // 0 when the port could not be opened.
  int port() const { return port_; }
  // The connections made so far. A client that connected has its connection
  // waiting here by the time its connect call returned.
  int Accepted() {
    for (int client; (client = accept(fd_, nullptr, nullptr)) >= 0;) {
      close(client);
      ++accepted_;
    }
    return accepted_;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  int accepted_ = 0;
};

#endif  // QEL_TESTS_SUPPORT_LISTENER_H_
