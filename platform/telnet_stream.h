#pragma once
// The telnet layer of a remote serial port (rfc2217:HOST:PORT): the client's option
// negotiation, and the byte stream from the server split into data, commands and
// subnegotiations. Toolkit-free and free of descriptors, so that it is driven by bytes in its
// tests.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace marlix {

namespace telnet {
constexpr uint8_t kIac = 255;   // interpret as command
constexpr uint8_t kDont = 254;
constexpr uint8_t kDo = 253;
constexpr uint8_t kWont = 252;
constexpr uint8_t kWill = 251;
constexpr uint8_t kSb = 250;    // subnegotiation begins
constexpr uint8_t kSe = 240;    // subnegotiation ends
constexpr uint8_t kBinary = 0;
constexpr uint8_t kSuppressGoAhead = 3;
constexpr uint8_t kComPortOption = 44;
}  // namespace telnet

/**
 * One client's telnet session with a board server. It asks for BINARY and SUPPRESS-GO-AHEAD
 * both ways and offers the com-port option, agrees to nothing else (an unknown DO is answered
 * WONT, an unknown WILL DONT), and never answers a request that does not change an option's
 * state, so two sides that ask at once do not loop. Receive keeps its place between calls: a
 * command or a subnegotiation may be split across reads anywhere. A value type, so that a copy
 * can look ahead at bytes without changing the session.
 */
class TelnetStream {
 public:
  /** Where an option stands on one side of the connection. */
  enum class TOption : uint8_t {
    Off,      // never asked, or turned off
    Asked,    // we asked for it and no answer has come yet
    On,
    Refused,  // we asked for it and the server said no
  };

  /** A subnegotiation as it came: its option and its bytes, IAC IAC taken as one 0xFF. */
  using SubHandler = std::function<void(uint8_t option, std::span<const uint8_t> payload)>;

  /** The most bytes of one subnegotiation that are kept; a longer one is passed over. */
  static constexpr size_t kMaxSubnegotiation = 64;

  /** The requests that open the session (WILL and DO BINARY, WILL and DO SUPPRESS-GO-AHEAD,
      WILL COM-PORT-OPTION); the options they name stand as Asked from here. */
  std::vector<uint8_t> Open();

  /**
   * Takes bytes from the server and leaves its data bytes at the start of bytes, in place:
   * the count of data bytes. IAC IAC is one 0xFF byte of data; commands are consumed; answers
   * to option requests are appended to replies; each complete subnegotiation is handed to
   * onSub (may be empty). Where the server refused BINARY, the NUL after a CR is dropped, as
   * the network virtual terminal sends CR.
   */
  size_t Receive(std::span<uint8_t> bytes, std::vector<uint8_t>& replies, const SubHandler& onSub);

  /** Where an option stands for what we send (our WILL) and for what the server sends (its). */
  TOption Local(uint8_t option) const { return local_[option]; }
  TOption Remote(uint8_t option) const { return remote_[option]; }

  /** True unless the server refused BINARY for what we send: then a CR goes out as CR NUL. */
  bool BinaryOut() const { return local_[telnet::kBinary] != TOption::Refused; }

  /** Appends IAC SB option payload IAC SE, with each 0xFF of the payload doubled. */
  static void AppendSubnegotiation(std::vector<uint8_t>& out, uint8_t option, std::span<const uint8_t> payload);

 private:
  enum class TState : uint8_t { Data, Iac, Verb, Sub, SubIac };

  void Negotiate(uint8_t verb, uint8_t option, std::vector<uint8_t>& replies);

  TState state_ = TState::Data;
  uint8_t verb_ = 0;         // the WILL, WONT, DO or DONT waiting for its option
  bool afterCr_ = false;     // the last data byte was a CR (for the NUL after it)
  std::array<uint8_t, kMaxSubnegotiation> sub_{};
  size_t subSize_ = 0;
  bool subTooLong_ = false;
  std::array<TOption, 256> local_{};
  std::array<TOption, 256> remote_{};
};

}  // namespace marlix
