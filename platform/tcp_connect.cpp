/*
 * Makes a TCP connection on a detached thread and lets the caller collect the result later. The
 * constructor checks the HOST:PORT text and starts the thread, which looks the name up, tries the
 * addresses in turn and records a socket or a reason in a state block shared with the caller's
 * object. Two eventfds link the sides: one tells the caller that the attempt has ended, the other
 * wakes the thread's poll on a cancel. Take then wraps the socket in a raw or RFC 2217 device.
 */
#include "tcp_connect.h"

#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "comm_devices.h"
#include "rfc2217_device.h"
#include "tcp_device.h"
#include "tty_device.h"

namespace marlix {

// Held by shared_ptr from both the TTcpConnect and its thread, so a look-up that outlasts the
// object still has somewhere to write. Mutex guards Ended, Connected and Reason once the thread
// runs.
struct TTcpConnect::TState {
  std::mutex Mutex;
  bool Ended = false;
  UniqueFd Connected;
  std::string Reason;            // why the attempt failed
  UniqueFd Ready{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
  UniqueFd CancelFd{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
  std::atomic<bool> Cancelled{false};
};

namespace {

void Signal(int fd) {
  const uint64_t one = 1;
  while (::write(fd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

// The outcome is stored before Ready is signalled, so whoever wakes on the descriptor finds Ended
// already true. Nothing here reads the eventfd back, which is why it stays readable.
void End(TTcpConnect::TState& state, UniqueFd connected, std::string reason) {
  {
    std::lock_guard lock(state.Mutex);
    state.Connected = std::move(connected);
    state.Reason = std::move(reason);
    state.Ended = true;
  }
  Signal(state.Ready.Get());
}

std::string ConnectErrorText(int e) {
  switch (e) {
    case ECONNREFUSED: return "connection refused";
    case ETIMEDOUT: return "connection timed out";
    case ECANCELED: return "cancelled";
    default: return std::strerror(e);
  }
}

// Connects to one address before the deadline, or until the attempt is cancelled; the
// connected socket, or an invalid one with the reason in *err.
UniqueFd ConnectOne(const addrinfo& ai, std::chrono::steady_clock::time_point deadline, int cancelFd, int* err) {
  UniqueFd fd(::socket(ai.ai_family, ai.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai.ai_protocol));
  if (!fd.Valid()) {
    *err = errno;
    return {};
  }
  if (::connect(fd.Get(), ai.ai_addr, ai.ai_addrlen) == 0) return fd;
  // After EINTR the connection goes on in the background just as after EINPROGRESS, so both are
  // waited for below.
  if (errno != EINPROGRESS && errno != EINTR) {
    *err = errno;
    return {};
  }
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // This also keeps a negative timeout from poll, which would wait without limit. A remainder
    // under 1 ms is cut to 0 and counts as timed out.
    if (left.count() <= 0) {
      *err = ETIMEDOUT;
      return {};
    }
    pollfd p[2] = {{fd.Get(), POLLOUT, 0}, {cancelFd, POLLIN, 0}};
    const int r = ::poll(p, 2, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      *err = errno;
      return {};
    }
    // Looked at before the socket, so a cancel wins when both are ready.
    if (p[1].revents != 0) {
      *err = ECANCELED;
      return {};
    }
    // When poll returns 0, the loop goes round once more and the deadline test reports the
    // timeout.
    if (r > 0) break;
  }
  // A failed connect also makes the socket writable; only SO_ERROR tells it from a successful one.
  int soError = 0;
  socklen_t len = sizeof soError;
  if (::getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &soError, &len) != 0) soError = errno;
  if (soError != 0) {
    *err = soError;
    return {};
  }
  return fd;
}

// The attempt's thread: the look-up, then the addresses one after another under one deadline,
// so that a host with many of them cannot stretch the wait.
void Attempt(const std::shared_ptr<TTcpConnect::TState>& state, const std::string& host, const std::string& port,
             const TTcpDial& dial) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  errno = 0;
  const int gai = dial.Lookup ? dial.Lookup(host.c_str(), port.c_str(), &hints, &found)
                              : ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
  const int lookupErrno = errno;
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(gai == 0 ? found : nullptr, &::freeaddrinfo);
  // The look-up cannot be interrupted by CancelFd, so a cancel made meanwhile takes effect here.
  if (state->Cancelled) return End(*state, {}, ConnectErrorText(ECANCELED));
  if (gai != 0) {
    const std::string why = gai == EAI_SYSTEM ? std::strerror(lookupErrno) : ::gai_strerror(gai);
    return End(*state, {}, "host not found (" + why + ")");
  }
  // The time starts after the look-up and is shared by the addresses: with 5000 ms, a first
  // address that uses 4000 leaves 1000 for the rest.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(dial.ConnectTimeoutMs);
  // The reason given if the address list is empty.
  int lastError = EHOSTUNREACH;
  UniqueFd fd;
  for (const addrinfo* ai = addresses.get(); ai && !fd.Valid() && lastError != ECANCELED; ai = ai->ai_next)
    fd = ConnectOne(*ai, deadline, state->CancelFd.Get(), &lastError);
  if (fd.Valid() && state->Cancelled) return End(*state, {}, ConnectErrorText(ECANCELED));
  std::string reason = fd.Valid() ? std::string() : ConnectErrorText(lastError);
  End(*state, std::move(fd), std::move(reason));
}

}  // namespace

std::string_view NetPortPrefix(TNetPort kind) { return kind == TNetPort::Rfc2217 ? "rfc2217:" : "tcp:"; }

bool SplitNetPortName(std::string_view name, TNetPort* kind, std::string_view* hostPort) {
  for (const TNetPort k : {TNetPort::Raw, TNetPort::Rfc2217}) {
    const std::string_view prefix = NetPortPrefix(k);
    if (!name.starts_with(prefix)) continue;
    if (kind) *kind = k;
    if (hostPort) *hostPort = name.substr(prefix.size());
    return true;
  }
  return false;
}

TTcpConnect::TTcpConnect(std::string_view hostPort, const TTcpDial& dial, TNetPort kind)
    : state_(std::make_shared<TState>()), shown_(hostPort), kind_(kind) {
  // No thread exists yet, so the state is set without the lock. ReadyFd may be invalid here, so
  // callers must test Done before polling.
  if (!state_->Ready.Valid() || !state_->CancelFd.Valid()) {
    state_->Reason = std::strerror(errno);
    state_->Ended = true;
    return;
  }
  std::string host, port, reason;
  if (!SplitHostPort(hostPort, host, port, &reason)) {
    End(*state_, {}, reason);
    return;
  }
  // The thread takes no signal: they stay with the threads that expect them.
  sigset_t all, old;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &old);
  try {
    // The lambda holds copies and never this, so the object can be destroyed while the thread
    // runs.
    std::thread([state = state_, host = std::move(host), port = std::move(port), dial] {
      Attempt(state, host, port, dial);
    }).detach();
  } catch (const std::system_error& e) {
    End(*state_, {}, std::string("the connection could not be started: ") + e.what());
  }
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

TTcpConnect::~TTcpConnect() { Cancel(); }

int TTcpConnect::ReadyFd() const { return state_->Ready.Get(); }

bool TTcpConnect::Done() const {
  std::lock_guard lock(state_->Mutex);
  return state_->Ended;
}

void TTcpConnect::Cancel() {
  // The flag is set before the wake-up, and only the first call signals; the destructor's call
  // after an explicit Cancel does nothing.
  if (state_->Cancelled.exchange(true)) return;
  if (state_->CancelFd.Valid()) Signal(state_->CancelFd.Get());
}

std::unique_ptr<CommDevice> TTcpConnect::Take(int* error, std::string* detail) {
  UniqueFd fd;
  std::string reason;
  {
    std::lock_guard lock(state_->Mutex);
    if (!state_->Ended) {
      reason = "still connecting";
    } else {
      // Moving the socket out leaves Connected invalid with an empty Reason, which a second Take
      // reports as "the connection was taken".
      fd = std::move(state_->Connected);
      reason = fd.Valid() ? std::string() : state_->Reason.empty() ? "the connection was taken" : state_->Reason;
    }
  }
  if (!fd.Valid()) {
    if (error) *error = kCommCannotOpen;
    if (detail) *detail = std::string(NetPortPrefix(kind_)) + shown_ + ": " + reason;
    return nullptr;
  }
  if (error) *error = 0;
  return kind_ == TNetPort::Rfc2217 ? Rfc2217DeviceOn(std::move(fd)) : TcpDeviceOn(std::move(fd));
}

}  // namespace marlix
