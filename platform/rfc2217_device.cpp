#include "rfc2217_device.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "telnet_stream.h"

namespace marlix {
namespace {

using namespace rfc2217;
using Clock = std::chrono::steady_clock;

constexpr uint8_t kCr = 0x0d;

// The settings Configure sends, each answered by the server with the value it set.
enum TKind : size_t { kBaud, kDataSize, kParity, kStopSize, kFlow, kKinds };
using TAnswers = std::array<std::optional<uint32_t>, kKinds>;

// The most bytes Configure looks ahead at for the server's answers without reading them.
constexpr size_t kLookAheadMax = 64 * 1024;
// The most data bytes a write encodes at once.
constexpr size_t kWriteChunk = 4096;

uint8_t ParityCode(uint8_t parity) { return static_cast<uint8_t>(parity + 1); }  // 1 none .. 5 space
uint8_t StopSizeCode(uint8_t stopBits) { return stopBits == 0 ? 1 : stopBits == 1 ? 3 : 2; }
uint8_t FlowCode(TFlowControl flow) {
  return flow == TFlowControl::RtsCts ? kFlowHardware : flow == TFlowControl::XonXoff ? kFlowXonXoff : kFlowNone;
}

// The setting an answer of the server is about, and its value; nothing for other answers.
std::optional<std::pair<TKind, uint32_t>> SettingAnswer(std::span<const uint8_t> payload) {
  if (payload.size() < 2) return std::nullopt;
  const uint8_t command = payload[0];
  const uint8_t value = payload[1];
  switch (command) {
    case kAnswer + kSetBaudRate:
      if (payload.size() < 5) return std::nullopt;
      return std::pair{kBaud, (uint32_t{payload[1]} << 24) | (uint32_t{payload[2]} << 16) |
                                  (uint32_t{payload[3]} << 8) | payload[4]};
    case kAnswer + kSetDataSize: return std::pair{kDataSize, uint32_t{value}};
    case kAnswer + kSetParity: return std::pair{kParity, uint32_t{value}};
    case kAnswer + kSetStopSize: return std::pair{kStopSize, uint32_t{value}};
    case kAnswer + kSetControl:
      // Only the outbound flow setting (0 to 3) answers a setting Configure sends; the other
      // control values are break, DTR, RTS and inbound flow.
      if (value <= kFlowHardware) return std::pair{kFlow, uint32_t{value}};
      return std::nullopt;
    default: return std::nullopt;
  }
}

const char* ParityWord(uint32_t code) {
  static constexpr const char* kWords[] = {"?", "no", "odd", "even", "mark", "space"};
  return code < 6 ? kWords[code] : "unknown";
}

const char* StopWord(uint32_t code) {
  return code == 1 ? "one stop bit" : code == 2 ? "two stop bits" : code == 3 ? "one and a half stop bits" : "unknown stop bits";
}

const char* FlowWord(uint32_t code) {
  return code == kFlowNone ? "no flow control" : code == kFlowXonXoff ? "XON/XOFF flow control"
                            : code == kFlowHardware ? "RTS/CTS flow control" : "unknown flow control";
}

// A rate the remote adapter rounds by more than this (in percent) would not be read at the other
// end of the line, so it counts as refused, as on a tty; a smaller rounding is its clock's.
constexpr uint64_t kBaudTolerancePercent = 3;

// What the server did not carry of the settings, from its answers; empty when it carried all
// that it answered.
std::string Mismatch(const TCommSettings& wanted, const TAnswers& got) {
  auto answered = [&](TKind kind, uint32_t asked) {
    if (!got[kind]) return false;
    if (kind != kBaud) return *got[kind] != asked;
    const uint64_t diff = *got[kind] > asked ? *got[kind] - asked : asked - *got[kind];
    return diff * 100 > uint64_t{asked} * kBaudTolerancePercent;
  };
  if (answered(kDataSize, wanted.ByteSize))
    return "the server does not carry " + std::to_string(wanted.ByteSize) + " data bits (it set " +
           std::to_string(*got[kDataSize]) + ")";
  if (answered(kParity, ParityCode(wanted.Parity)))
    return std::string("the server does not carry ") + ParityWord(ParityCode(wanted.Parity)) + " parity (it set " +
           ParityWord(*got[kParity]) + " parity)";
  // Two stop bits with five data bits are one and a half on a UART, and a server may say so.
  const bool oneAndHalfAsTwo = wanted.StopBits == 1 && wanted.ByteSize == 5 && got[kStopSize] == 2u;
  if (answered(kStopSize, StopSizeCode(wanted.StopBits)) && !oneAndHalfAsTwo)
    return std::string("the server does not carry ") + StopWord(StopSizeCode(wanted.StopBits)) + " (it set " +
           StopWord(*got[kStopSize]) + ")";
  if (answered(kBaud, wanted.BaudRate))
    return "the server cannot run the line at " + std::to_string(wanted.BaudRate) + " baud (it set " +
           std::to_string(*got[kBaud]) + ")";
  if (answered(kFlow, FlowCode(wanted.Flow)))
    return std::string("the server does not carry ") + FlowWord(FlowCode(wanted.Flow)) + " (it set " +
           FlowWord(*got[kFlow]) + ")";
  return {};
}

/** A connected socket to a telnet server with the com-port option. */
class Rfc2217Device : public FdDevice {
 public:
  Rfc2217Device(UniqueFd fd, Rfc2217Options options) : FdDevice(std::move(fd), true), options_(std::move(options)) {
    if (!options_.Now) options_.Now = [] { return Clock::now(); };
    held_ = telnet_.Open();
    // Every change of the modem lines is told, and the server tells where they stand now.
    const uint8_t everyChange = 0xff;
    Command(kSetModemStateMask, std::span(&everyChange, 1));
    Flush();
  }
  // A break under way when the port is closed is ended, so the remote line is not left in it.
  ~Rfc2217Device() override {
    if (!breakEnds_) return;
    const uint8_t off = kBreakOff;
    Command(kSetControl, std::span(&off, 1));
    Flush();
  }

  int Read(std::span<uint8_t> buf) override {
    Tick();
    const int n = FdDevice::Read(buf);
    if (n <= 0) return n;
    std::vector<uint8_t> replies;
    const size_t data = telnet_.Receive(buf.first(static_cast<size_t>(n)), replies,
                                        [this](uint8_t option, std::span<const uint8_t> payload) {
                                          if (option == telnet::kComPortOption) Notice(payload);
                                        });
    held_.insert(held_.end(), replies.begin(), replies.end());
    Flush();
    return static_cast<int>(data);
  }

  // What waits in held_ goes first; then as many data bytes as the socket takes, with each 0xFF
  // doubled. A byte whose second half the socket did not take counts as taken, its half held.
  int Write(std::span<const uint8_t> bytes) override {
    Tick();
    if (!Flush()) return -1;
    if (!held_.empty() || bytes.empty()) return 0;
    const std::span<const uint8_t> chunk = bytes.first(std::min(bytes.size(), kWriteChunk));
    const bool binary = telnet_.BinaryOut();
    auto wireSize = [binary](uint8_t b) -> size_t { return b == telnet::kIac || (b == kCr && !binary) ? 2 : 1; };
    std::vector<uint8_t> wire;
    wire.reserve(2 * chunk.size());
    for (const uint8_t b : chunk) {
      wire.push_back(b);
      if (b == telnet::kIac) wire.push_back(telnet::kIac);
      else if (b == kCr && !binary) wire.push_back(0);
    }
    int err = 0;
    const int sent = WriteSomeBytes(Fd(), wire, true, &err);
    if (sent < 0) {
      errors_ |= CommErrorBitsFor(err);
      return -1;
    }
    size_t taken = 0, onWire = 0;
    while (taken < chunk.size() && onWire < static_cast<size_t>(sent)) onWire += wireSize(chunk[taken++]);
    if (onWire > static_cast<size_t>(sent))
      held_.insert(held_.end(), wire.begin() + sent, wire.begin() + static_cast<std::ptrdiff_t>(onWire));
    return static_cast<int>(taken);
  }

  int WaitWritable(int timeoutMs) override {
    Tick();
    if (!Flush()) return -1;
    return FdDevice::WaitWritable(timeoutMs);
  }

  uint16_t TakeErrors() override { return static_cast<uint16_t>(FdDevice::TakeErrors() | std::exchange(errors_, 0)); }

  int OutputPending() const override {
    Flush();
    const int socket = FdDevice::OutputPending();
    return socket < 0 ? -1 : socket + static_cast<int>(held_.size());
  }

  // The hang-up check runs on every tick of the program's timer, so it also ends a break whose
  // time has come.
  bool HungUp() const override {
    Tick();
    return FdDevice::HungUp();
  }

  TCommSettings Current() const override { return confirmed_; }

  int Configure(const TCommSettings& settings, std::string* detail) override;

  std::string ModemControlMissing() const override {
    if (ComPortRefused()) return "the server does not take the telnet com-port option (serve the port with telnet(rfc2217))";
    return {};
  }

  int ModemLines() override {
    Tick();
    if (ComPortRefused()) return -1;
    return inputs_ | outputs_;
  }

  int SetModemOutputs(uint8_t mask, uint8_t lines) override {
    Tick();
    if (ComPortRefused()) return -1;
    if (mask & kModemDtr) {
      const uint8_t value = (lines & kModemDtr) ? kDtrOn : kDtrOff;
      Command(kSetControl, std::span(&value, 1));
      outputs_ = static_cast<uint8_t>((outputs_ & ~kModemDtr) | (lines & kModemDtr));
    }
    if (mask & kModemRts) {
      const uint8_t value = (lines & kModemRts) ? kRtsOn : kRtsOff;
      Command(kSetControl, std::span(&value, 1));
      outputs_ = static_cast<uint8_t>((outputs_ & ~kModemRts) | (lines & kModemRts));
    }
    return Flush() ? 0 : -1;
  }

  // BREAK ON now; BREAK OFF at the first call into the device once ms have passed (the timer's
  // hang-up check makes one every tick), so the window never waits for the break to end.
  int SendBreak(int ms) override {
    Tick();
    if (ComPortRefused()) return -1;
    if (!breakEnds_) {
      const uint8_t on = kBreakOn;
      Command(kSetControl, std::span(&on, 1));
    }
    breakEnds_ = options_.Now() + std::chrono::milliseconds(std::max(ms, 0));
    return Flush() ? 0 : -1;
  }

 private:
  bool ComPortRefused() const { return telnet_.Local(telnet::kComPortOption) == TelnetStream::TOption::Refused; }

  void Command(uint8_t command, std::span<const uint8_t> value) const {
    std::vector<uint8_t> payload{command};
    payload.insert(payload.end(), value.begin(), value.end());
    TelnetStream::AppendSubnegotiation(held_, telnet::kComPortOption, payload);
  }

  void SendSettings(const TCommSettings& s) {
    const uint8_t rate[] = {static_cast<uint8_t>(s.BaudRate >> 24), static_cast<uint8_t>(s.BaudRate >> 16),
                            static_cast<uint8_t>(s.BaudRate >> 8), static_cast<uint8_t>(s.BaudRate)};
    Command(kSetBaudRate, rate);
    const uint8_t size = s.ByteSize, parity = ParityCode(s.Parity), stop = StopSizeCode(s.StopBits),
                  flow = FlowCode(s.Flow);
    Command(kSetDataSize, std::span(&size, 1));
    Command(kSetParity, std::span(&parity, 1));
    Command(kSetStopSize, std::span(&stop, 1));
    Command(kSetControl, std::span(&flow, 1));
    for (uint32_t& n : outstanding_) ++n;
  }

  // Sends what waits in held_ as far as the socket takes it; false when the socket failed.
  bool Flush() const {
    while (!held_.empty()) {
      int err = 0;
      const int n = WriteSomeBytes(Fd(), held_, true, &err);
      if (n < 0) {
        errors_ |= CommErrorBitsFor(err);
        return false;
      }
      if (n == 0) return true;
      held_.erase(held_.begin(), held_.begin() + n);
    }
    return true;
  }

  void Tick() const {
    if (breakEnds_ && options_.Now() >= *breakEnds_) {
      breakEnds_.reset();
      const uint8_t off = kBreakOff;
      Command(kSetControl, std::span(&off, 1));
    }
    Flush();
  }

  // A com-port subnegotiation from the server, read from the stream: an answer to a setting,
  // to DTR or RTS, or a notice of the modem lines or of a line error.
  void Notice(std::span<const uint8_t> payload) {
    if (const auto answer = SettingAnswer(payload)) {
      const auto [kind, value] = *answer;
      if (outstanding_[kind] > 0) --outstanding_[kind];
      switch (kind) {
        case kBaud:
          if (value > 0) confirmed_.BaudRate = value;
          break;
        case kDataSize:
          if (value >= 5 && value <= 8) confirmed_.ByteSize = static_cast<uint8_t>(value);
          break;
        case kParity:
          if (value >= 1 && value <= 5) confirmed_.Parity = static_cast<uint8_t>(value - 1);
          break;
        case kStopSize:
          if (value == 1) confirmed_.StopBits = 0;
          else if (value == 3) confirmed_.StopBits = 1;
          else if (value == 2) confirmed_.StopBits = confirmed_.ByteSize == 5 && confirmed_.StopBits == 1 ? 1 : 2;
          break;
        case kFlow:
          if (value == kFlowNone) confirmed_.Flow = TFlowControl::None;
          else if (value == kFlowXonXoff) confirmed_.Flow = TFlowControl::XonXoff;
          else if (value == kFlowHardware) confirmed_.Flow = TFlowControl::RtsCts;
          break;
        case kKinds: break;
      }
      return;
    }
    if (payload.size() < 2) return;
    const uint8_t value = payload[1];
    switch (payload[0]) {
      case kAnswer + kSetControl:
        if (value == kDtrOn) outputs_ |= kModemDtr;
        if (value == kDtrOff) outputs_ &= static_cast<uint8_t>(~kModemDtr);
        if (value == kRtsOn) outputs_ |= kModemRts;
        if (value == kRtsOff) outputs_ &= static_cast<uint8_t>(~kModemRts);
        break;
      case kAnswer + kNotifyModemState:
        inputs_ = static_cast<uint8_t>(((value & kModemStateCts) ? kModemCts : 0) |
                                       ((value & kModemStateDsr) ? kModemDsr : 0) |
                                       ((value & kModemStateDcd) ? kModemDcd : 0) |
                                       ((value & kModemStateRi) ? kModemRi : 0));
        break;
      case kAnswer + kNotifyLineState:
        if (value & 0x08) errors_ |= kCeFrame;  // framing error at the remote UART
        break;
      default: break;
    }
  }

  /** Looks ahead, without reading, at what the server has sent until it has answered every
      setting just sent, refused the option, or the wait ran out. */
  TAnswers AwaitAnswers(const std::array<uint32_t, kKinds>& answersBefore, std::array<uint32_t, kKinds>& seen,
                        bool* agreed, bool* refused);

  Rfc2217Options options_;
  TelnetStream telnet_;
  // Bytes for the server that the socket has not taken yet: requests, replies, the second half
  // of a doubled 0xFF. Sending them is the device's own business, so a const call may do it.
  mutable std::vector<uint8_t> held_;
  mutable std::optional<Clock::time_point> breakEnds_;
  mutable uint16_t errors_ = 0;
  TCommSettings confirmed_;                     // what the server set, as it answered
  std::array<uint32_t, kKinds> outstanding_{};  // settings sent whose answer has not been read
  uint8_t inputs_ = 0;                          // CTS, DSR, DCD, RI as the server last told
  uint8_t outputs_ = kModemDtr | kModemRts;     // a port opened raises both
};

TAnswers Rfc2217Device::AwaitAnswers(const std::array<uint32_t, kKinds>& answersBefore,
                                     std::array<uint32_t, kKinds>& seen, bool* agreed, bool* refused) {
  TAnswers got;
  std::vector<uint8_t> ahead(kLookAheadMax);
  const auto deadline = Clock::now() + std::chrono::milliseconds(options_.AnswerWaitMs);
  for (;;) {
    Flush();
    const ssize_t n = ::recv(Fd(), ahead.data(), ahead.size(), MSG_PEEK | MSG_DONTWAIT);
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
    const size_t have = n > 0 ? static_cast<size_t>(n) : 0;
    // A copy of the session reads ahead; the bytes stay for the reads, which take them for real.
    TelnetStream look = telnet_;
    std::vector<uint8_t> replies;
    seen.fill(0);
    look.Receive(std::span(ahead).first(have), replies, [&](uint8_t option, std::span<const uint8_t> payload) {
      if (option != telnet::kComPortOption) return;
      const auto answer = SettingAnswer(payload);
      if (!answer) return;
      const auto [kind, value] = *answer;
      if (seen[kind]++ == answersBefore[kind]) got[kind] = value;
    });
    *agreed = look.Local(telnet::kComPortOption) == TelnetStream::TOption::On;
    *refused = look.Local(telnet::kComPortOption) == TelnetStream::TOption::Refused;
    const bool all = std::all_of(got.begin(), got.end(), [](const auto& v) { return v.has_value(); });
    if (all || *refused || n == 0 || have == ahead.size()) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    // Readable only once more than what was looked at has come.
    int lowWater = static_cast<int>(have + 1);
    ::setsockopt(Fd(), SOL_SOCKET, SO_RCVLOWAT, &lowWater, sizeof lowWater);
    pollfd p{Fd(), static_cast<short>(POLLIN | (held_.empty() ? 0 : POLLOUT)), 0};
    const int r = ::poll(&p, 1, static_cast<int>(left));
    lowWater = 1;
    ::setsockopt(Fd(), SOL_SOCKET, SO_RCVLOWAT, &lowWater, sizeof lowWater);
    if (r < 0 && errno != EINTR) break;
    if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) break;
  }
  return got;
}

int Rfc2217Device::Configure(const TCommSettings& settings, std::string* detail) {
  auto tell = [detail](std::string why) {
    if (detail) *detail = std::move(why);
  };
  if (const int r = ValidateCommSettings(settings, detail); r < 0) return r;
  Tick();
  if (ComPortRefused()) {
    tell("the server does not take the telnet com-port option (serve the port with telnet(rfc2217))");
    return kCommSettingsRefused;
  }
  const std::array<uint32_t, kKinds> before = outstanding_;
  SendSettings(settings);
  if (!Flush()) {
    tell("sending the settings failed");
    return kCommDeviceFailed;
  }
  bool agreed = false, refused = false;
  std::array<uint32_t, kKinds> seen{};
  const TAnswers got = AwaitAnswers(before, seen, &agreed, &refused);
  // A setting left unanswered will not be answered: only the answers already on their way are
  // still to be read, so that the next settings are matched with their own answers.
  for (size_t kind = 0; kind < kKinds; ++kind)
    if (!got[kind]) outstanding_[kind] = std::min(outstanding_[kind], seen[kind]);
  const bool answered = std::any_of(got.begin(), got.end(), [](const auto& v) { return v.has_value(); });
  if (refused) {
    tell("the server does not take the telnet com-port option (serve the port with telnet(rfc2217))");
    return kCommSettingsRefused;
  }
  if (!agreed && !answered && telnet_.Local(telnet::kComPortOption) != TelnetStream::TOption::On) {
    tell("the server did not answer the telnet com-port option in " + std::to_string(options_.AnswerWaitMs) +
         " ms (is the port served with telnet(rfc2217)?)");
    return kCommSettingsRefused;
  }
  if (const std::string mismatch = Mismatch(settings, got); !mismatch.empty()) {
    // The settings the line had before are asked for again, so that a refusal leaves it as it was.
    SendSettings(confirmed_);
    Flush();
    tell(mismatch);
    return kCommSettingsRefused;
  }
  // A setting the server does not answer is taken as set: some servers answer only what they
  // can read back from the adapter.
  confirmed_ = settings;
  confirmed_.Id = -1;
  if (got[kBaud]) confirmed_.BaudRate = *got[kBaud];
  return 0;
}

}  // namespace

std::unique_ptr<CommDevice> Rfc2217DeviceOn(UniqueFd connected, Rfc2217Options options) {
  // Keystrokes and handshake bytes go out one at a time and must not wait for company.
  const int on = 1;
  ::setsockopt(connected.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  ::setsockopt(connected.Get(), SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  return std::make_unique<Rfc2217Device>(std::move(connected), std::move(options));
}

}  // namespace marlix
