#pragma once
// Serial devices by a 16-bit id, in the manner of the classic communications API:
// open by name with queue sizes, read and write the settings record, non-blocking
// read, write, read-and-clear of the error state, close. The ids are those of one
// TCommDevices, which its owner keeps.
//
// A device name is one of
//   a device path         /dev/ttyUSB0, /dev/ttyS0, /dev/pts/3, /dev/serial/by-id/...
//   COM1 .. COM9          /dev/ttyS0 .. /dev/ttyS8, so carried-over configuration files work
//   SIM                   the built-in board emulator, reached through a real pseudo-terminal
//   tcp:HOST:PORT         a raw TCP connection to a board served by ser2net
//   rfc2217:HOST:PORT     a board served by ser2net in telnet mode with the com-port option,
//                         which also sets the remote adapter's line, modem lines and break
//
// Everything here is called from one thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

struct addrinfo;

namespace marlix {

/**
 * A line's rate and framing, with the codes of the classic settings record: the one form of a
 * line's settings, from the configuration and the command line to the device and the board
 * emulator, and back to the status line and the Port dialog (CommSettingsText).
 */
/** How the far end of a line holds the program's writes off: not at all, by dropping CTS, or
    by sending XOFF (0x13) and XON (0x11). */
enum class TFlowControl : uint8_t { None = 0, RtsCts = 1, XonXoff = 2 };

struct TLineSettings {
  uint32_t BaudRate = 9600;  // bits per second; 0 is refused
  uint8_t ByteSize = 8;      // data bits, 5 to 8
  uint8_t Parity = 0;        // 0 none, 1 odd, 2 even, 3 mark, 4 space
  uint8_t StopBits = 0;      // code: 0 one, 1 one and a half, 2 two
  TFlowControl Flow = TFlowControl::None;  // how the far end holds writes off

  bool operator==(const TLineSettings&) const = default;

  /** True for settings a UART can be programmed with: a rate above 0, 5 to 8 data bits and
      known parity and stop-bit codes. */
  bool Valid() const {
    return BaudRate > 0 && ByteSize >= 5 && ByteSize <= 8 && Parity <= 4 && StopBits <= 2 &&
           static_cast<uint8_t>(Flow) <= 2;
  }
  /** Bits on the wire per character, in half bits so that 1.5 stop bits stay exact: a start
      bit, the data bits, the parity bit if any, and the stop bits. */
  uint32_t HalfBitsPerCharacter() const {
    const uint32_t parityBits = Parity == 0 ? 0 : 1;
    const uint32_t stopHalfBits = StopBits == 0 ? 2 : StopBits == 1 ? 3 : 4;
    return 2 * (1 + ByteSize + parityBits) + stopHalfBits;
  }
};

/** The device-control record: what GetCommState fills and SetCommState applies, the line's
    settings with the device they belong to. */
struct TCommSettings : TLineSettings {
  int16_t Id = -1;    // the device the record belongs to
  bool fNull = false;  // discard received NUL bytes
};

/** The status record that GetCommError fills. */
struct TCommStatus {
  uint16_t Errors = 0;    // kCeXxx bits that were pending
  uint32_t InQueue = 0;   // bytes waiting to be read, where the device can tell
  uint32_t OutQueue = 0;  // bytes waiting in the outgoing queue for the line to take them
};

/** The outgoing queue of a device, as GetCommOutState tells it. Taken and Refused only grow
    while the device is open, so a caller sees progress and refusals by comparing them. */
struct TCommOutState {
  uint32_t Waiting = 0;  // bytes written that the device has not taken yet
  uint64_t Taken = 0;    // bytes the device has taken since it was opened
  uint64_t Refused = 0;  // bytes of writes refused because the queue could not hold them
};

/** The most the outgoing queue of a device holds; a write that would take it past this is
    refused whole. */
constexpr size_t kCommOutQueueMax = 64 * 1024;

/** How long WriteCommWait waits for a device that takes no byte at all before it gives up. */
constexpr int kWriteStallMs = 3000;

// The modem lines of a device, as bits: the inputs CTS, DSR, DCD and RI, the outputs DTR and RTS.
constexpr uint8_t kModemCts = 0x01;
constexpr uint8_t kModemDsr = 0x02;
constexpr uint8_t kModemDcd = 0x04;
constexpr uint8_t kModemRi = 0x08;
constexpr uint8_t kModemDtr = 0x10;
constexpr uint8_t kModemRts = 0x20;

// Negative results of OpenComm and SetCommState.
constexpr int16_t kCommBadId = -1;       // no such device id
constexpr int16_t kCommInUse = -2;        // the device is in use by another program
constexpr int16_t kCommCannotOpen = -3;       // the device does not exist or could not be opened
constexpr int16_t kCommNoSlot = -4;      // no free device slot
constexpr int16_t kCommSettingsRefused = -5;     // the settings were refused by the device
constexpr int16_t kCommDeviceFailed = -10;   // the device failed
constexpr int16_t kCommBadByteSize = -11;   // unsupported number of data bits
constexpr int16_t kCommBadBaudRate = -12;   // unsupported baud rate
constexpr int16_t kCommNoPermission = -13;  // the user may not open the device
constexpr int16_t kCommControllingTerminal = -14;    // the tty is a session's controlling terminal: not opened
constexpr int16_t kCommNotDevice = -15;   // the path is a directory, a FIFO, a regular file, ...

// Error bits reported by GetCommError.
constexpr uint16_t kCeRxOver = 0x0001;  // input queue overflow
constexpr uint16_t kCeFrame = 0x0008;   // framing error
constexpr uint16_t kCeIoError = 0x0400; // read or write failed at the device
constexpr uint16_t kCeHangUp = 0x8000;  // the line hung up (adapter unplugged, peer closed)

/** What a device behind an id does; implemented by the tty, TCP and emulator devices. */
class CommDevice {
 public:
  virtual ~CommDevice() = default;
  /** Reads what has arrived, at most buf.size() bytes, without waiting: the count, 0 when
      nothing came, or -1 after a device error (the error bits are kept for TakeErrors). */
  virtual int Read(std::span<uint8_t> buf) = 0;
  /** Hands the device what it takes now, without waiting: the count taken from the start of
      bytes (0 when its queue is full), or -1 when the device failed (the error bits are kept
      for TakeErrors). */
  virtual int Write(std::span<const uint8_t> bytes) = 0;
  /** Waits at most timeoutMs until the device may take bytes again: 1 when it may, 0 when the
      time ran out, -1 when it failed or hung up with no room (the error bits are kept). A
      device that always takes everything answers 1 at once. */
  virtual int WaitWritable(int /*timeoutMs*/) { return 1; }
  /** The settings the device has now. */
  virtual TCommSettings Current() const = 0;
  /** Applies the settings; returns 0, or a negative error code when the device refuses them
      (the device keeps the settings it had), with the reason for the status line in *detail
      where it has one to tell. detail may be null. */
  virtual int Configure(const TCommSettings& settings, std::string* detail) = 0;
  /** Returns and clears the pending kCe error bits. */
  virtual uint16_t TakeErrors() = 0;
  /** A descriptor that becomes readable when bytes arrive, or -1. */
  virtual int ReadyFd() const = 0;
  /** Bytes the device holds that have not yet been read, where it can tell. */
  virtual uint32_t InQueue() const { return 0; }
  /** Bytes the device has taken that have not yet left the machine (a UART's queue, a socket's
      bytes the far end has not acknowledged), or -1 where it cannot tell. */
  virtual int OutputPending() const { return -1; }
  /** True once the line has hung up and nothing is left to read: the descriptor reports
      POLLHUP or POLLERR (a tty whose adapter went away, a socket whose peer closed). */
  virtual bool HungUp() const { return false; }

  // Modem lines and break, where the device carries them (a tty, a remote port that speaks the
  // telnet com-port option); the built-in emulator and a raw tcp: connection do not.

  /** Why the device has no modem lines and cannot send a break, in words for a tool tip ("a raw
      tcp: connection carries bytes only"), or empty when it has them. */
  virtual std::string ModemControlMissing() const { return "this device carries bytes only"; }
  /** The modem lines now, as kModem bits, or -1 where the device has none or the ask failed. */
  virtual int ModemLines() { return -1; }
  /** Sets the outputs named in mask (kModemDtr, kModemRts) to their bits in lines; 0, or -1
      where the device has none or the change failed. */
  virtual int SetModemOutputs(uint8_t /*mask*/, uint8_t /*lines*/) { return -1; }
  /** Holds the line in the break state for about ms milliseconds; 0, or -1 where the device
      cannot. */
  virtual int SendBreak(int /*ms*/) { return -1; }
  /** Begins (on) or ends the break state without waiting, for a caller that times the break
      itself; 0, or -1 where the device cannot (SendBreak may still send one). */
  virtual int SetBreak(bool /*on*/) { return -1; }
};

/** What a read tee is handed: the bytes of a read exactly as they came from the device. */
using CommReadTee = std::function<void(std::span<const uint8_t>)>;

/** Looks a host name up, with getaddrinfo's contract; the result is freed with freeaddrinfo. */
using HostLookup =
    std::function<int(const char* host, const char* service, const addrinfo* hints, addrinfo** result)>;

/** How long connecting to the addresses of a name may take, the look-up aside. */
constexpr int kConnectTimeoutMs = 3000;

/** How a device table connects to tcp: ports: the look-up (getaddrinfo when empty) and how long
    connecting may take. Each table keeps its own, so a test aims the look-up of its own line at
    a name server of its own, or gives a connect time that outlasts it. */
struct TTcpDial {
  HostLookup Lookup;
  int ConnectTimeoutMs = kConnectTimeoutMs;
};

/** Opens a device that a library above the platform provides under a fixed name. */
using CommDeviceOpener = std::unique_ptr<CommDevice> (*)(int* error, std::string* detail);

/**
 * The serial devices of one owner by a 16-bit id, in the manner of the classic communications
 * API. Each board line owns one, so lines side by side never share an id, a queue or an error
 * state; destroying it closes every device it holds. Not copyable.
 */
class TCommDevices {
 public:
  TCommDevices();
  ~TCommDevices();
  TCommDevices(const TCommDevices&) = delete;
  TCommDevices& operator=(const TCommDevices&) = delete;

  /**
   * Makes OpenComm open NAME (matched exactly, before any other kind of name) with OPEN;
   * registering a name again replaces its opener. This is how the built-in board emulator (SIM)
   * is reached without the platform layer knowing the emulator.
   */
  void RegisterCommDevice(std::string_view name, CommDeviceOpener open);

  /** How tcp: ports opened from now on are connected (by OpenComm and by a TCommOpening). */
  void SetTcpDial(TTcpDial dial);
  const TTcpDial& TcpDial() const;

  /** Opens the named device; returns its id (0 or more) or a negative error code. When detail is
      given it is cleared, and on a failure filled with the reason for the status line where
      there is one ("tcp:board:2000: connection refused"). The queue sizes are taken as the
      classic call takes them and not used: the input queue is the device's, the outgoing one
      holds kCommOutQueueMax bytes. */
  int16_t OpenComm(std::string_view name, uint16_t inQueue, uint16_t outQueue, std::string* detail = nullptr);
  /** Puts a device of the caller's into a free slot (tests use this for scripted devices);
      returns the id or kCommNoSlot. */
  int16_t AttachCommDevice(std::unique_ptr<CommDevice> device);
  /** Fills the settings record of an open device; 0, or kCommBadId. */
  int GetCommState(int16_t id, TCommSettings& settings) const;
  /** Applies a settings record to the device it names; 0, or a negative error code. When detail
      is given it is cleared, and on a refusal filled with what the device did not take, where
      it tells. */
  int SetCommState(const TCommSettings& settings, std::string* detail = nullptr);
  /**
   * Reads up to buf.size() bytes without waiting; count, 0, or negative on a device error or a
   * bad id. With fNull set, received NUL bytes are dropped before counting, so a read of NUL
   * bytes only gives 0 like a read that found nothing; arrived, when given, tells them apart:
   * it is set to the bytes that came from the device, the dropped ones included (0 when
   * nothing came or the read failed).
   */
  int ReadComm(int16_t id, std::span<uint8_t> buf, int* arrived = nullptr);
  /** ReadComm that first hands tee the bytes of the read as the device gave them, NUL bytes
      included; tee is not called when nothing came or the read failed. */
  int ReadComm(int16_t id, std::span<uint8_t> buf, int* arrived, const CommReadTee& tee);
  /**
   * Hands the bytes to the device's outgoing queue and returns at once: what the line takes
   * now goes straight out, the rest waits in the queue, behind what was written before it,
   * until TransmitComm hands it on. Returns the count, or negative: kCommBadId; -1 when the
   * device failed (its error bits are kept), or when the queue cannot hold all of the bytes
   * (kCommOutQueueMax), in which case none of them is sent or kept and they are counted in
   * TCommOutState::Refused. A line that keeps up sees exactly the writes, in order, as they
   * are made.
   */
  int WriteComm(int16_t id, std::span<const uint8_t> bytes);
  int WriteComm(int16_t id, std::string_view text);
  /**
   * Writes the bytes behind whatever the outgoing queue holds and waits until the device has
   * taken all of it, for as long as it keeps taking bytes: after stallMs in which it took none
   * the write gives up. The count of bytes, or negative: kCommBadId; -1 when the device failed
   * (its error bits are kept) or stalled (no error bits). Then what the queue held and the
   * device did not take stays queued, and what it did not take of the bytes is dropped. For a
   * caller that must know its bytes went out before it goes on.
   */
  int WriteCommWait(int16_t id, std::span<const uint8_t> bytes, int stallMs = kWriteStallMs);
  int WriteCommWait(int16_t id, std::string_view text, int stallMs = kWriteStallMs);
  /**
   * Hands the device what it takes now of the bytes waiting in the outgoing queue, without
   * waiting: the count handed on (0 when none waits or the device took none), or negative:
   * kCommBadId, -1 when the device failed (its error bits are kept; the bytes stay queued).
   */
  int TransmitComm(int16_t id);
  /**
   * Waits until what the device has taken has left the machine (tcdrain on a tty, the far
   * end's acknowledgement on a socket), for as long as it keeps going: after stallMs in which
   * no byte left, it gives up. 0 once all has left, or where the device cannot tell (a
   * pseudo-terminal hands a byte over as it takes it); the bytes still waiting when it gave up;
   * or kCommBadId. Call it after WriteCommWait, which empties the outgoing queue.
   */
  int WaitCommSent(int16_t id, int stallMs = kWriteStallMs);
  /** Fills the state of a device's outgoing queue; 0, or kCommBadId. */
  int GetCommOutState(int16_t id, TCommOutState& state) const;
  /** What the device has taken and not yet sent (CommDevice::OutputPending: a tty's TIOCOUTQ),
      without waiting: the count, -1 where the device cannot tell, or kCommBadId. */
  int CommOutputPending(int16_t id) const;
  /**
   * Calls handler after every write to the device that leaves bytes waiting in its outgoing
   * queue or is refused because the queue is full, so that its owner can drain the queue as
   * the line takes bytes and tell the user when it does not; empty for none. Kept until the
   * device is closed. 0, or kCommBadId.
   */
  int SetCommOutHandler(int16_t id, std::function<void()> handler);
  /** The bytes read from the device since it was opened, NUL bytes included, whoever read
      them; 0 for an id that is not open. It only grows while the device is open, so a caller
      that knows what was sent to the line can tell when all of it has been read. */
  uint64_t CommBytesRead(int16_t id) const;
  /** The bytes waiting to be read from the device (CommDevice::InQueue), without touching its
      error state; 0 for an id that is not open or a device that cannot tell. */
  uint32_t CommInQueue(int16_t id) const;
  /** Returns and clears the error bits of a device; fills the status record when given. */
  int GetCommError(int16_t id, TCommStatus* status);
  /** Releases the device; what still waits in its outgoing queue is dropped with it. 0, or
      kCommBadId. */
  int CloseComm(int16_t id);
  /** The descriptor to watch for readable bytes and for room to write, or -1 when the id is
      not open. */
  int CommReadyFd(int16_t id) const;
  /** True when the device of the id has hung up (see CommDevice::HungUp); false for a bad id.
      Asks the descriptor without waiting, so it can be called on every timer tick. */
  bool CommHungUp(int16_t id) const;
  /** Why the device of the id has no modem lines (CommDevice::ModemControlMissing), empty when
      it has them; "no such device" for a bad id. */
  std::string CommModemMissing(int16_t id) const;
  /** The modem lines of the device as kModem bits, or negative: kCommBadId, -1 where it has none. */
  int GetCommModem(int16_t id);
  /** Sets the device's outputs named in mask to their bits in lines; 0, or kCommBadId, -1. */
  int SetCommModem(int16_t id, uint8_t mask, uint8_t lines);
  /** Sends a break of about ms milliseconds; 0, or kCommBadId, -1. */
  int SendCommBreak(int16_t id, int ms);
  /** Begins (on) or ends the device's break state without waiting; 0, or kCommBadId, -1. */
  int SetCommBreak(int16_t id, bool on);

 private:
  struct Slots;
  std::unique_ptr<Slots> slots_;
};

/** The words for a negative OpenComm or SetCommState result: "not found", "permission denied",
    "in use by another program", "settings refused", "not opened", "not a serial device", ... */
std::string CommErrorText(int code);

/** The device path a configured name stands for: COM1 to COM9 become /dev/ttyS0 to /dev/ttyS8;
    everything else is returned unchanged. */
std::string CommDevicePath(std::string_view name);

/** "RTS/CTS", "XON/XOFF", or "none": a flow control as the status line and the Port dialog
    name it. */
const char* FlowControlName(TFlowControl flow);

/** "9600 8N1", "115200 7E1.5", "9600 8N1 RTS/CTS", "9600 8N1 XON/XOFF": the settings as the
    status line and the Port dialog tell them; no flow control adds nothing. */
std::string CommSettingsText(const TLineSettings& settings);

}  // namespace marlix
