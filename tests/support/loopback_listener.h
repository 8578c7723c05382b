#pragma once
// A listening TCP socket of a test's own on a free loopback port, IPv4 or IPv6, playing a board
// server such as ser2net; and reading what came on a connection to it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "deadline.h"
#include "tty_device.h"

namespace marlix::test {

/** A listening socket on a free loopback port (IPv4 or IPv6). */
class Listener {
 public:
  explicit Listener(bool v6 = false) {
    fd_.Reset(::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd_.Valid()) return;
    sockaddr_storage addr{};
    socklen_t len = 0;
    if (v6) {
      auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
      a->sin6_family = AF_INET6;
      a->sin6_addr = in6addr_loopback;
      len = sizeof *a;
    } else {
      auto* a = reinterpret_cast<sockaddr_in*>(&addr);
      a->sin_family = AF_INET;
      a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      len = sizeof *a;
    }
    if (::bind(fd_.Get(), reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(fd_.Get(), 4) != 0 ||
        ::getsockname(fd_.Get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      fd_.Reset();
      return;
    }
    port_ = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port
                     : reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
  }
  bool Ok() const { return fd_.Valid(); }
  std::string Port() const { return std::to_string(port_); }
  void Close() { fd_.Reset(); }

  /** The connection that came in, or an invalid one when none came by the deadline. */
  UniqueFd Accept() const {
    pollfd p{fd_.Get(), POLLIN, 0};
    if (::poll(&p, 1, kEventDeadlineMs) <= 0) return {};
    return UniqueFd(::accept4(fd_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
  }

 private:
  UniqueFd fd_;
  uint16_t port_ = 0;
};

/** What came on fd until count bytes have, or nothing more came by the deadline. */
inline std::string ReceiveAll(int fd, size_t count) {
  std::string out;
  char buf[1024];
  while (out.size() < count) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, kEventDeadlineMs) <= 0) break;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

}  // namespace marlix::test
