#pragma once
// A TCP connection to a board server made without waiting on it: the name is looked up and the
// connection made on a thread of their own, so that a name server that does not answer, or a
// server that drops connection requests, never holds up the thread that asked.

#include <netdb.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "comm.h"

namespace marlix {

/** What a connection to a board server carries: bytes only (tcp:HOST:PORT), or telnet with the
    com-port option, which sets the remote adapter's line too (rfc2217:HOST:PORT). */
enum class TNetPort : uint8_t { Raw, Rfc2217 };

/** "tcp:" or "rfc2217:", the prefix of a device name of the kind. */
std::string_view NetPortPrefix(TNetPort kind);

/** For a device name that names a board server (tcp:... or rfc2217:...): true, with its kind and
    the text after the prefix in *kind and *hostPort (either may be null); false for any other. */
bool SplitNetPortName(std::string_view name, TNetPort* kind, std::string_view* hostPort);

/**
 * One attempt at a connection to HOST:PORT (the text after "tcp:" or "rfc2217:"), under way from its
 * construction. ReadyFd becomes readable once it has ended; Take then hands over the connected
 * device, or the reason it failed. Destroying it, or Cancel, abandons an attempt under way: a
 * connect ends at once, a look-up as soon as the name server lets it (its thread then ends by
 * itself, and whatever it found is let go).
 */
class TTcpConnect {
 public:
  /** Starts connecting to hostPort the way dial says, for a device of the kind; the attempt
      keeps its own copy of dial. */
  TTcpConnect(std::string_view hostPort, const TTcpDial& dial, TNetPort kind = TNetPort::Raw);
  ~TTcpConnect();
  TTcpConnect(const TTcpConnect&) = delete;
  TTcpConnect& operator=(const TTcpConnect&) = delete;

  /** Readable once the attempt has ended; stays readable. */
  int ReadyFd() const;
  /** True once the attempt has ended. Does not wait. */
  bool Done() const;
  /** Abandons the attempt; it ends as "cancelled" (see the class comment for when). */
  void Cancel();
  /**
   * Once Done: the connected device (once; later calls fail), or nullptr with a negative kComm code
   * in *error and "tcp:HOST:PORT: REASON" (or "rfc2217:...") in *detail ("connection refused", "host not found
   * (...)"). Either pointer may be null. Before Done it fails with the reason "still connecting".
   */
  std::unique_ptr<CommDevice> Take(int* error, std::string* detail);

  struct TState;

 private:
  std::shared_ptr<TState> state_;
  std::string shown_;
  TNetPort kind_;
};

}  // namespace marlix
