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

  std::string ModemControlMissing() const override {
    return "a raw tcp: connection carries bytes only: its modem lines and break stay on the server";
  }

 private:
  TCommSettings settings_;
};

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

std::unique_ptr<CommDevice> TcpDeviceOn(UniqueFd connected) {
  // Keystrokes and handshake bytes go out one at a time and must not wait for company.
  const int on = 1;
  ::setsockopt(connected.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  // A server that vanished without closing is noticed eventually instead of never.
  ::setsockopt(connected.Get(), SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  return std::make_unique<TcpDevice>(std::move(connected));
}

std::unique_ptr<CommDevice> OpenTcpDevice(std::string_view hostPort, const TTcpDial& dial, int* error,
                                          std::string* detail, TNetPort kind) {
  // The same attempt as one made in the background, waited for here.
  TTcpConnect attempt(hostPort, dial, kind);
  pollfd ready{attempt.ReadyFd(), POLLIN, 0};
  while (!attempt.Done())
    if (::poll(&ready, 1, -1) < 0 && errno != EINTR) break;
  return attempt.Take(error, detail);
}

}  // namespace marlix
