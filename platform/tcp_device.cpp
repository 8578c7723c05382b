#include "tcp_device.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

#include "comm_devices.h"
#include "tty_device.h"

namespace marlix {
namespace {

/** A connected, non-blocking stream socket. */
class TcpDevice : public FdDevice {
 public:
  explicit TcpDevice(UniqueFd fd) : FdDevice(std::move(fd), true) {}

  TCommSettings Current() const override { return settings_; }

  // A raw port carries bytes only; its line settings are made on the server. They are
  // checked all the same, so that a configuration is refused here as it would be on a tty.
  int Configure(const TCommSettings& settings, std::string* detail) override {
    if (const int r = ValidateCommSettings(settings, detail); r < 0) return r;
    settings_ = settings;
    settings_.Id = -1;
    return 0;
  }

 private:
  TCommSettings settings_;
};

std::string ConnectErrorText(int e) {
  switch (e) {
    case ECONNREFUSED: return "connection refused";
    case ETIMEDOUT: return "connection timed out";
    default: return std::strerror(e);
  }
}

// Connects to one address before the deadline; the connected socket, or an invalid one with
// the reason in *err.
UniqueFd ConnectOne(const addrinfo& ai, std::chrono::steady_clock::time_point deadline,
                    int* err) {
  UniqueFd fd(::socket(ai.ai_family, ai.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                       ai.ai_protocol));
  if (!fd.Valid()) {
    *err = errno;
    return {};
  }
  if (::connect(fd.Get(), ai.ai_addr, ai.ai_addrlen) == 0) return fd;
  if (errno != EINPROGRESS && errno != EINTR) {
    *err = errno;
    return {};
  }
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      *err = ETIMEDOUT;
      return {};
    }
    pollfd p{fd.Get(), POLLOUT, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      *err = errno;
      return {};
    }
    if (r > 0) break;
  }
  int soError = 0;
  socklen_t len = sizeof soError;
  if (::getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &soError, &len) != 0) soError = errno;
  if (soError != 0) {
    *err = soError;
    return {};
  }
  return fd;
}

bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool SplitHostPort(std::string_view text, std::string& host, std::string& port,
                   std::string* reason) {
  auto fail = [reason](std::string why) {
    if (reason) *reason = std::move(why);
    return false;
  };
  std::string_view h, p;
  if (text.empty()) return fail("no host given (expected HOST:PORT)");
  if (text.front() == '[') {
    const size_t close = text.find(']');
    if (close == std::string_view::npos) return fail("missing ']' after the IPv6 address");
    h = text.substr(1, close - 1);
    const std::string_view rest = text.substr(close + 1);
    if (rest.empty() || rest.front() != ':') return fail("missing ':PORT' after ']'");
    p = rest.substr(1);
  } else {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return fail("missing ':PORT' (expected HOST:PORT)");
    if (text.find(':', colon + 1) != std::string_view::npos)
      return fail("an IPv6 address is written in brackets, as [::1]:PORT");
    h = text.substr(0, colon);
    p = text.substr(colon + 1);
  }
  if (h.empty()) return fail("missing host before ':PORT'");
  // Leading zeros are cut off first so that a long run of them cannot overflow the check.
  const std::string_view digits = p.substr(std::min(p.find_first_not_of('0'), p.size()));
  const bool inRange = AllDigits(p) && !digits.empty() && digits.size() <= 5 &&
                       std::stoul(std::string(digits)) <= 65535;
  if (!inRange)
    return fail("port must be a number from 1 to 65535, not '" + std::string(p) + "'");
  host = std::string(h);
  port = std::string(digits);
  return true;
}

std::unique_ptr<CommDevice> OpenTcpDevice(std::string_view hostPort, int* error, std::string* detail) {
  const std::string shown(hostPort);
  auto fail = [error, detail, &shown](std::string why) {
    if (error) *error = kCommCannotOpen;
    if (detail) *detail = "tcp:" + shown + ": " + why;
    return std::unique_ptr<CommDevice>();
  };
  std::string host, port, reason;
  if (!SplitHostPort(hostPort, host, port, &reason)) return fail(reason);

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int gai = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
  if (gai != 0) {
    const std::string why = gai == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(gai);
    return fail("host not found (" + why + ")");
  }
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, &::freeaddrinfo);

  // One deadline for all the addresses of the name, so that a host with many of them cannot
  // stretch the wait.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kConnectTimeoutMs);
  int lastError = EHOSTUNREACH;
  UniqueFd fd;
  for (const addrinfo* ai = addresses.get(); ai && !fd.Valid(); ai = ai->ai_next)
    fd = ConnectOne(*ai, deadline, &lastError);
  if (!fd.Valid()) return fail(ConnectErrorText(lastError));

  // Keystrokes and handshake bytes go out one at a time and must not wait for company.
  const int on = 1;
  ::setsockopt(fd.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  // A server that vanished without closing is noticed eventually instead of never.
  ::setsockopt(fd.Get(), SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  if (error) *error = 0;
  return std::make_unique<TcpDevice>(std::move(fd));
}

}  // namespace marlix
