#pragma once
// A DNS name server of a test's own on a loopback UDP port, which a line's look-ups are aimed
// at through the look-up of its dial (TTcpDial): it answers nothing unless the test tells it to, so a look-up
// that it holds hangs as one does when the network's name server is gone.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <resolv.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tcp_connect.h"
#include "tty_device.h"

namespace marlix::test {

class NameServer {
 public:
  /** One question that came: its bytes and who asked. */
  struct TQuery {
    std::string Bytes;
    sockaddr_in From{};
    uint16_t Type() const {
      size_t at = 12;
      while (at < Bytes.size() && Bytes[at] != 0) at += 1 + static_cast<uint8_t>(Bytes[at]);
      if (at + 3 > Bytes.size()) return 0;
      return static_cast<uint16_t>(static_cast<uint8_t>(Bytes[at + 1]) << 8 | static_cast<uint8_t>(Bytes[at + 2]));
    }
  };

  NameServer() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    address_.sin_family = AF_INET;
    address_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof address_;
    if (!fd_.Valid() || ::bind(fd_.Get(), reinterpret_cast<sockaddr*>(&address_), len) != 0 ||
        ::getsockname(fd_.Get(), reinterpret_cast<sockaddr*>(&address_), &len) != 0)
      fd_.Reset();
  }
  bool Ok() const { return fd_.Valid(); }
  int Fd() const { return fd_.Get(); }

  /** True once a question waits to be taken. Does not wait. */
  bool Asked() const {
    pollfd p{fd_.Get(), POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
  }
  /** Waits for the next question (for ever: the test's deadline ends a broken run). */
  TQuery Take() const {
    TQuery query;
    char buffer[512];
    socklen_t len = sizeof query.From;
    const ssize_t n =
        ::recvfrom(fd_.Get(), buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&query.From), &len);
    if (n > 0) query.Bytes.assign(buffer, static_cast<size_t>(n));
    return query;
  }
  /** Answers a question for an address record with the IPv4 address, any other with no data. */
  void Answer(const TQuery& query, in_addr address) const {
    size_t end = 12;
    while (end < query.Bytes.size() && query.Bytes[end] != 0) end += 1 + static_cast<uint8_t>(query.Bytes[end]);
    end += 5;  // the name's last byte, its type and its class
    if (end > query.Bytes.size()) return;
    std::string reply = query.Bytes.substr(0, end);
    const bool a = query.Type() == 1;
    reply[2] = static_cast<char>(0x80 | (reply[2] & 0x01));  // a response, recursion as asked
    reply[3] = static_cast<char>(0x80);                      // recursion available, no error
    reply[4] = 0, reply[5] = 1;                              // the question
    reply[6] = 0, reply[7] = a ? 1 : 0;                      // the answers
    reply[8] = reply[9] = reply[10] = reply[11] = 0;
    if (a) {
      const char record[] = {'\xC0', '\x0C', 0, 1, 0, 1, 0, 0, 0, 60, 0, 4};
      reply.append(record, sizeof record);
      reply.append(reinterpret_cast<const char*>(&address), sizeof address);
    }
    ::sendto(fd_.Get(), reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&query.From),
             sizeof query.From);
  }

  /**
   * A look-up that asks this server alone, waiting 30 seconds for each answer, twice: a run
   * needs no more, and one that this server holds stays under way until the test is over.
   * returned, when given, is set once getaddrinfo has come back.
   */
  HostLookup Lookup(std::shared_ptr<std::atomic<bool>> returned = nullptr) const {
    const sockaddr_in server = address_;
    return [server, returned](const char* host, const char* service, const addrinfo* hints, addrinfo** result) {
      // The resolver's state is the thread's own: this aims the look-up thread's at the server.
      ::res_init();
      _res.nscount = 1;
      _res.nsaddr_list[0] = server;
      _res.retrans = 30;
      _res.retry = 2;
      const int r = ::getaddrinfo(host, service, hints, result);
      if (returned) *returned = true;
      return r;
    };
  }

 private:
  UniqueFd fd_;
  sockaddr_in address_{};
};

/**
 * A listening socket that takes one connection into its queue and drops every connection
 * request after it, as a server does whose queue is full: a connect to it stays under way.
 * Letting the queue's connection in (TakeQueued) makes room for the next request again.
 */
class FullListener {
 public:
  FullListener() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (!fd_.Valid() || ::bind(fd_.Get(), reinterpret_cast<sockaddr*>(&a), len) != 0 ||
        ::listen(fd_.Get(), 0) != 0 || ::getsockname(fd_.Get(), reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      fd_.Reset();
      return;
    }
    port_ = ntohs(a.sin_port);
  }
  bool Ok() const { return fd_.Valid(); }
  std::string Port() const { return std::to_string(port_); }

  /** Fills the queue with a connection of the test's own; true once it is in. */
  bool Fill() {
    filler_.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port_);
    if (::connect(filler_.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
    pollfd p{fd_.Get(), POLLIN, 0};
    return ::poll(&p, 1, 5000) == 1;
  }
  /** Accepts what waits in the queue (the filler, or a connection that came). */
  UniqueFd TakeQueued() const {
    pollfd p{fd_.Get(), POLLIN, 0};
    if (::poll(&p, 1, 15000) != 1) return {};
    return UniqueFd(::accept4(fd_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
  }

 private:
  UniqueFd fd_;
  UniqueFd filler_;
  uint16_t port_ = 0;
};

}  // namespace marlix::test
