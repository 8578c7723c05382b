#pragma once
// A remote serial port behind a comm id: a board on a serial port of another machine, served by
// ser2net in telnet mode with the com-port option (RFC 2217), so that the line's rate and
// framing, its flow control, DTR, RTS and break are set on the remote adapter, and its CTS,
// DSR, DCD and RI come back. Named rfc2217:HOST:PORT.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "comm.h"
#include "tty_device.h"

namespace marlix {

namespace rfc2217 {
// Commands of the com-port option, from the client; the server answers each with its code
// plus kAnswer.
constexpr uint8_t kSignature = 0;
constexpr uint8_t kSetBaudRate = 1;
constexpr uint8_t kSetDataSize = 2;
constexpr uint8_t kSetParity = 3;
constexpr uint8_t kSetStopSize = 4;
constexpr uint8_t kSetControl = 5;
constexpr uint8_t kNotifyLineState = 6;
constexpr uint8_t kNotifyModemState = 7;
constexpr uint8_t kSetModemStateMask = 11;
constexpr uint8_t kAnswer = 100;

// SET-CONTROL values.
constexpr uint8_t kFlowNone = 1;
constexpr uint8_t kFlowXonXoff = 2;
constexpr uint8_t kFlowHardware = 3;
constexpr uint8_t kBreakOn = 5;
constexpr uint8_t kBreakOff = 6;
constexpr uint8_t kDtrOn = 8;
constexpr uint8_t kDtrOff = 9;
constexpr uint8_t kRtsOn = 11;
constexpr uint8_t kRtsOff = 12;

// NOTIFY-MODEMSTATE bits.
constexpr uint8_t kModemStateCts = 0x10;
constexpr uint8_t kModemStateDsr = 0x20;
constexpr uint8_t kModemStateRi = 0x40;
constexpr uint8_t kModemStateDcd = 0x80;
}  // namespace rfc2217

/** How long Configure waits for the server to answer the settings it was sent. */
constexpr int kRfc2217AnswerWaitMs = 1000;

/** What an rfc2217 device is made with besides its socket. */
struct Rfc2217Options {
  /** How long Configure waits for the server's answers; 0 takes only those already there. */
  int AnswerWaitMs = kRfc2217AnswerWaitMs;
  /** The clock a break is timed on; the steady clock when empty. */
  std::function<std::chrono::steady_clock::time_point()> Now;
};

/**
 * The device on a connected socket to a telnet server with the com-port option. It opens the
 * session at once (BINARY and SUPPRESS-GO-AHEAD both ways, WILL COM-PORT-OPTION, the modem
 * state mask), so that the server tells the modem lines from the start.
 */
std::unique_ptr<CommDevice> Rfc2217DeviceOn(UniqueFd connected, Rfc2217Options options = {});

}  // namespace marlix
