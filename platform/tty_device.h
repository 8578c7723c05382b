#pragma once
// A POSIX tty behind a comm id: serial adapters, on-board UARTs and pseudo-terminals,
// driven with termios2 so that any baud rate the device accepts can be set.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "comm.h"

namespace marlix {

/** The termios fields that a settings record decides, independent of the kernel's headers. */
struct TtyTermios {
  uint32_t iflag = 0;
  uint32_t oflag = 0;
  uint32_t cflag = 0;
  uint32_t lflag = 0;
  uint32_t ispeed = 0;
  uint32_t ospeed = 0;
};

/**
 * Translates a settings record into raw-mode termios fields (no echo, no line editing, no
 * translation of CR or LF, receiver on, modem lines ignored), with the baud rate as an
 * arbitrary rate and the record's flow control: CRTSCTS for RTS/CTS, IXON and IXOFF for
 * XON/XOFF (the device is given 0x11 and 0x13 as its start and stop characters), neither for
 * none. Returns 0, or kCommBadBaudRate (rate 0), kCommBadByteSize (not 5 to 8),
 * kCommSettingsRefused (unknown parity, stop-bit or flow-control code, or one and a half stop bits with
 * more than 5 data bits, which serial hardware cannot do).
 */
int TermiosFromSettings(const TCommSettings& settings, TtyTermios& termios);

/**
 * The settings record that termios fields stand for: the output rate, data bits, parity
 * (mark and space are stick parity: odd and even with the parity bit fixed) and stop bits
 * (two stop bits with 5 data bits are one and a half) and flow control (CRTSCTS is RTS/CTS; IXON
 * with IXOFF is XON/XOFF, either alone is none). Id is -1 and fNull false, since
 * neither is a property of the line.
 */
TCommSettings SettingsFromTermios(const TtyTermios& termios);

/**
 * TermiosFromSettings for devices that only validate: returns its result and, on a refusal,
 * puts the reason for the status line in *detail (when given).
 */
int ValidateCommSettings(const TCommSettings& settings, std::string* detail);

/**
 * Writes what a non-blocking descriptor takes now, without waiting: the count (0 when its
 * queue is full), or -1 with the reason in *errorNumber when it failed before taking anything.
 * Sockets are written with send() so that a closed peer does not raise SIGPIPE.
 */
int WriteSomeBytes(int fd, std::span<const uint8_t> bytes, bool socket, int* errorNumber);

/**
 * Waits at most timeoutMs for room to write on the descriptor: 1 when there is room, 0 when
 * the time ran out (or a signal came), -1 with the reason in *errorNumber when the descriptor
 * hung up or failed with no room, where a write would only say EAGAIN again.
 */
int WaitForRoom(int fd, int timeoutMs, int* errorNumber);

/**
 * True when poll reports the descriptor hung up or failed (POLLHUP, POLLERR, and for a socket
 * also POLLRDHUP, the peer's close) while no byte waits to be read, so that what a board sent
 * just before it went away is still read first. Does not wait.
 */
bool DescriptorHungUp(int fd, bool socket);

/**
 * True when the device number is a Unix98 pseudo-terminal's slave (/dev/pts/N, majors 136 to
 * 143). Such a tty stays as long as its master is open, whoever holds it, and its number is
 * given to the next pseudo-terminal once it has gone.
 */
bool IsPtySlaveDevice(uint64_t rdev);

/** True when the path leads, through any links, to a pseudo-terminal's slave. */
bool PathIsPtySlave(const std::string& path);

/**
 * True when the tty's exclusive mode (TIOCEXCL) may be set on the device: where the kernel
 * clears it when the last holder closes or dies. A pseudo-terminal's slave keeps it for as long
 * as its master is open, so a holder that was killed would lock every unprivileged user out.
 */
bool ExclusiveModeClearsOnClose(uint64_t rdev);

/**
 * True when some process has the tty of this device number as its controlling terminal: a
 * login console, the shell of a terminal window, this program's own terminal. Asked of /proc
 * (the tty itself would only tell its own session), so nothing is opened and no setting is
 * touched; processes that /proc does not show (hidepid) are not seen.
 */
bool IsSessionTerminal(uint64_t rdev);

/** The kModem bits of the kernel's TIOCM bits (TIOCMGET's answer). */
int ModemBitsFromKernel(int bits);
/** The kernel's TIOCM bits for the outputs among the kModem bits (DTR, RTS); the inputs are
    left out, since they cannot be set. */
int ModemOutputsToKernel(uint8_t lines);
/**
 * Why a tty has no modem lines, for a tool tip, from the errno its TIOCMGET failed with (0 when
 * it did not, which gives an empty text): "a pseudo-terminal has no modem lines" for a
 * pseudo-terminal's slave, "the device has no modem lines" for another tty that does not know
 * the ioctl, otherwise the failure in words.
 */
std::string ModemMissingFor(int errorNumber, bool ptySlave);
/** The longest break SendBreak holds the line in, in milliseconds. */
constexpr int kMaxBreakMs = 2000;

/** The kCe bits that a failed read or write with this errno stands for. */
uint16_t CommErrorBitsFor(int errorNumber);

/** Owns one descriptor and closes it when destroyed. */
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  int Release();
  void Reset(int fd = -1);

 private:
  int fd_ = -1;
};

/**
 * What every device on a non-blocking descriptor shares: reading, writing, waiting for room,
 * the errors met on the way and the input queue. A socket reads and writes with the socket
 * calls, and a hang-up is the peer's close; a tty with read and write. The line settings are
 * the device's own.
 */
class FdDevice : public CommDevice {
 public:
  FdDevice(UniqueFd fd, bool socket) : fd_(std::move(fd)), socket_(socket) {}

  int Read(std::span<uint8_t> buf) override;
  int Write(std::span<const uint8_t> bytes) override;
  int WaitWritable(int timeoutMs) override;
  uint16_t TakeErrors() override;
  int ReadyFd() const override { return fd_.Get(); }
  uint32_t InQueue() const override;
  int OutputPending() const override;
  bool HungUp() const override { return DescriptorHungUp(fd_.Get(), socket_); }

 protected:
  int Fd() const { return fd_.Get(); }

 private:
  UniqueFd fd_;
  bool socket_;
  uint16_t errors_ = 0;
};

}  // namespace marlix
