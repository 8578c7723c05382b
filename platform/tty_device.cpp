#include "tty_device.h"

// The kernel's termios2 interface; these headers clash with <termios.h>, which is therefore
// never included here.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "comm_devices.h"

namespace marlix {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) Reset(other.Release());
  return *this;
}

int UniqueFd::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void UniqueFd::Reset(int fd) {
  // close() is not retried on EINTR: on Linux the descriptor is gone either way.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

namespace {

constexpr uint32_t kFramingBits = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;

constexpr uint8_t kXon = 0x11;   // DC1: go on sending
constexpr uint8_t kXoff = 0x13;  // DC3: stop sending

const char* FlowName(TFlowControl flow) {
  switch (flow) {
    case TFlowControl::RtsCts: return "RTS/CTS flow control";
    case TFlowControl::XonXoff: return "XON/XOFF flow control";
    default: return "a line without flow control";
  }
}

// A rate the device rounds by more than this (in percent) would not be read at the other
// end of the line, so it counts as refused.
constexpr uint32_t kBaudTolerancePercent = 3;

const char* ParityName(uint8_t code) {
  static constexpr const char* kNames[] = {"no", "odd", "even", "mark", "space"};
  return code < 5 ? kNames[code] : "unknown";
}

const char* StopBitsName(uint8_t code) {
  return code == 0 ? "one stop bit" : code == 1 ? "one and a half stop bits" : "two stop bits";
}

TtyTermios FromKernel(const termios2& t) {
  return TtyTermios{t.c_iflag, t.c_oflag, t.c_cflag, t.c_lflag, t.c_ispeed, t.c_ospeed};
}

void ToKernel(const TtyTermios& from, termios2& t) {
  t.c_iflag = from.iflag;
  t.c_oflag = from.oflag;
  t.c_cflag = from.cflag;
  t.c_lflag = from.lflag;
  t.c_ispeed = from.ispeed;
  t.c_ospeed = from.ospeed;
  // Each read returns what has arrived; with O_NONBLOCK an empty queue gives EAGAIN.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  // The characters of software flow control, whatever the tty had before.
  t.c_cc[VSTART] = kXon;
  t.c_cc[VSTOP] = kXoff;
}

bool RateClose(uint32_t wanted, uint32_t got) {
  const uint64_t diff = wanted > got ? wanted - got : got - wanted;
  return diff * 100 <= uint64_t{wanted} * kBaudTolerancePercent;
}

// Empty when the device carries what was asked for; otherwise what it did not carry.
std::string Mismatch(const TCommSettings& wanted, const TCommSettings& got) {
  if (got.ByteSize != wanted.ByteSize)
    return "the device does not carry " + std::to_string(wanted.ByteSize) + " data bits";
  if (got.Parity != wanted.Parity)
    return std::string("the device does not carry ") + ParityName(wanted.Parity) + " parity";
  if (got.StopBits != wanted.StopBits)
    return std::string("the device does not carry ") + StopBitsName(wanted.StopBits);
  if (got.Flow != wanted.Flow) return std::string("the device does not carry ") + FlowName(wanted.Flow);
  if (!RateClose(wanted.BaudRate, got.BaudRate))
    return "the device cannot run at " + std::to_string(wanted.BaudRate) + " baud (it runs at " +
           std::to_string(got.BaudRate) + ")";
  return {};
}

/** An open tty in raw, non-blocking mode. */
class TtyDevice : public FdDevice {
 public:
  TtyDevice(UniqueFd fd, const termios2& opened, bool exclusive, std::string modemMissing)
      : FdDevice(std::move(fd), false),
        last_(FromKernel(opened)),
        exclusive_(exclusive),
        modemMissing_(std::move(modemMissing)) {}
  // Another holder (a privileged one) keeps the tty, and with it the exclusive mode, alive
  // after this descriptor has gone.
  ~TtyDevice() override {
    if (exclusive_) ::ioctl(Fd(), TIOCNXCL);
  }

  TCommSettings Current() const override {
    termios2 t{};
    if (::ioctl(Fd(), TCGETS2, &t) == 0) last_ = FromKernel(t);
    return SettingsFromTermios(last_);
  }

  int Configure(const TCommSettings& settings, std::string* detail) override {
    auto tell = [detail](std::string why) {
      if (detail) *detail = std::move(why);
    };
    TtyTermios wanted;
    if (const int r = ValidateCommSettings(settings, detail); r < 0) return r;
    TermiosFromSettings(settings, wanted);

    termios2 old{};
    if (::ioctl(Fd(), TCGETS2, &old) != 0) {
      tell(std::string("reading the settings failed: ") + std::strerror(errno));
      return kCommDeviceFailed;
    }
    termios2 next = old;
    ToKernel(wanted, next);
    if (::ioctl(Fd(), TCSETS2, &next) != 0) {
      const int e = errno;
      tell(std::string("the device refused ") + CommSettingsText(settings) + ": " + std::strerror(e));
      return e == EINVAL ? kCommSettingsRefused : kCommDeviceFailed;
    }
    // Drivers take what they can and quietly drop the rest (a pseudo-terminal keeps no
    // parity, many adapters no stick parity), so what the device holds now is compared with
    // what was asked for; a setting it did not take is a refusal and the old ones come back.
    termios2 back{};
    if (::ioctl(Fd(), TCGETS2, &back) != 0) {
      tell(std::string("reading the settings failed: ") + std::strerror(errno));
      ::ioctl(Fd(), TCSETS2, &old);
      return kCommDeviceFailed;
    }
    const std::string mismatch = Mismatch(settings, SettingsFromTermios(FromKernel(back)));
    if (!mismatch.empty()) {
      ::ioctl(Fd(), TCSETS2, &old);
      tell(mismatch);
      return kCommSettingsRefused;
    }
    last_ = FromKernel(back);
    return 0;
  }

  std::string ModemControlMissing() const override { return modemMissing_; }

  int ModemLines() override {
    if (!modemMissing_.empty()) return -1;
    int bits = 0;
    if (::ioctl(Fd(), TIOCMGET, &bits) != 0) return -1;
    return ModemBitsFromKernel(bits);
  }

  int SetModemOutputs(uint8_t mask, uint8_t lines) override {
    if (!modemMissing_.empty()) return -1;
    const int on = ModemOutputsToKernel(mask & lines);
    const int off = ModemOutputsToKernel(mask & ~lines);
    if (on != 0 && ::ioctl(Fd(), TIOCMBIS, &on) != 0) return -1;
    if (off != 0 && ::ioctl(Fd(), TIOCMBIC, &off) != 0) return -1;
    return 0;
  }

  int SendBreak(int ms) override {
    if (!modemMissing_.empty()) return -1;
    // TIOCSBRK and TIOCCBRK rather than tcsendbreak, whose length the driver picks (a quarter
    // to half a second): the break lasts as long as asked for.
    if (::ioctl(Fd(), TIOCSBRK) != 0) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp(ms, 1, kMaxBreakMs)));
    return ::ioctl(Fd(), TIOCCBRK) == 0 ? 0 : -1;
  }

  int SetBreak(bool on) override {
    if (!modemMissing_.empty()) return -1;
    return ::ioctl(Fd(), on ? TIOCSBRK : TIOCCBRK) == 0 ? 0 : -1;
  }

 private:
  mutable TtyTermios last_;  // the settings last read, for when the device stops answering
  bool exclusive_;           // the tty's exclusive mode was set on this descriptor
  std::string modemMissing_;  // why the tty has no modem lines, empty when it has them
};

// What a path that is no character device is, for the status line; nullptr for a character
// device, which is opened to be asked whether it is a tty.
const char* NotADeviceKind(mode_t mode) {
  if (S_ISCHR(mode)) return nullptr;
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISREG(mode)) return "a regular file";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "no device";
}

// "PATH is another session's terminal", and where a link led to it, the tty it led to.
std::string SessionTerminalDetail(const std::string& path) {
  std::error_code error;
  const std::string tty = std::filesystem::canonical(path, error).string();
  std::string detail = path + " is another session's terminal";
  if (!error && tty != path) detail += " (" + tty + ")";
  return detail;
}

// The device number that /proc/PID/stat gives as tty_nr: the minor in bits 0 to 7 and 20 to
// 31, the major in bits 8 to 19.
bool ProcTtyIs(unsigned ttyNr, uint64_t rdev) {
  const unsigned major = (ttyNr >> 8) & 0xFFFu;
  const unsigned minor = (ttyNr & 0xFFu) | ((ttyNr >> 12) & 0xFFF00u);
  return ttyNr != 0 && major == ::major(rdev) && minor == ::minor(rdev);
}

int OpenErrorCode(int e) {
  switch (e) {
    case EACCES:
    case EPERM: return kCommNoPermission;
    case EBUSY: return kCommInUse;
    default: return kCommCannotOpen;  // ENOENT, ENODEV, ENXIO and anything else that kept it shut
  }
}

}  // namespace

int ModemBitsFromKernel(int bits) {
  int lines = 0;
  if (bits & TIOCM_CTS) lines |= kModemCts;
  if (bits & TIOCM_DSR) lines |= kModemDsr;
  if (bits & TIOCM_CAR) lines |= kModemDcd;
  if (bits & TIOCM_RNG) lines |= kModemRi;
  if (bits & TIOCM_DTR) lines |= kModemDtr;
  if (bits & TIOCM_RTS) lines |= kModemRts;
  return lines;
}

int ModemOutputsToKernel(uint8_t lines) {
  return ((lines & kModemDtr) ? TIOCM_DTR : 0) | ((lines & kModemRts) ? TIOCM_RTS : 0);
}

std::string ModemMissingFor(int errorNumber, bool ptySlave) {
  if (errorNumber == 0) return {};
  if (ptySlave) return "a pseudo-terminal has no modem lines";
  if (errorNumber == ENOTTY || errorNumber == EINVAL) return "the device has no modem lines";
  return std::string("the modem lines cannot be read: ") + std::strerror(errorNumber);
}

bool IsPtySlaveDevice(uint64_t rdev) {
  // The majors of UNIX98_PTY_SLAVE_MAJOR and the seven after it, one for each 256 ptys.
  constexpr unsigned kFirstPtySlaveMajor = 136;
  constexpr unsigned kLastPtySlaveMajor = 143;
  const unsigned major = ::major(rdev);
  return major >= kFirstPtySlaveMajor && major <= kLastPtySlaveMajor;
}

bool PathIsPtySlave(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && IsPtySlaveDevice(st.st_rdev);
}

bool ExclusiveModeClearsOnClose(uint64_t rdev) { return !IsPtySlaveDevice(rdev); }

bool IsSessionTerminal(uint64_t rdev) {
  DIR* proc = ::opendir("/proc");
  if (!proc) return false;
  bool found = false;
  while (const dirent* entry = ::readdir(proc)) {
    const char* name = entry->d_name;
    if (name[0] < '1' || name[0] > '9') continue;
    const std::string statPath = std::string("/proc/") + name + "/stat";
    UniqueFd fd(::open(statPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) continue;  // the process has ended meanwhile
    char text[1024];
    const ssize_t n = ::read(fd.Get(), text, sizeof text - 1);
    if (n <= 0) continue;
    text[n] = '\0';
    // "PID (COMMAND) STATE PPID PGRP SESSION TTY_NR ...": the command may hold blanks and
    // parentheses, so the fields are counted from its last ')'.
    const char* end = std::strrchr(text, ')');
    unsigned ttyNr = 0;
    if (end && std::sscanf(end + 1, " %*c %*d %*d %*d %u", &ttyNr) == 1 && ProcTtyIs(ttyNr, rdev)) {
      found = true;
      break;
    }
  }
  ::closedir(proc);
  return found;
}

int TermiosFromSettings(const TCommSettings& settings, TtyTermios& termios) {
  if (settings.BaudRate == 0) return kCommBadBaudRate;
  uint32_t size = 0;
  switch (settings.ByteSize) {
    case 5: size = CS5; break;
    case 6: size = CS6; break;
    case 7: size = CS7; break;
    case 8: size = CS8; break;
    default: return kCommBadByteSize;
  }
  uint32_t parity = 0;
  switch (settings.Parity) {
    case 0: break;
    case 1: parity = PARENB | PARODD; break;
    case 2: parity = PARENB; break;
    // Stick parity: with PARODD the parity bit is always 1 (mark), without it always 0.
    case 3: parity = PARENB | CMSPAR | PARODD; break;
    case 4: parity = PARENB | CMSPAR; break;
    default: return kCommSettingsRefused;
  }
  uint32_t stop = 0;
  switch (settings.StopBits) {
    case 0: break;
    case 2: stop = CSTOPB; break;
    // A UART sends one and a half stop bits when asked for two with 5 data bits, and can do
    // it with no other word size.
    case 1:
      if (settings.ByteSize != 5) return kCommSettingsRefused;
      stop = CSTOPB;
      break;
    default: return kCommSettingsRefused;
  }
  uint32_t hardware = 0;
  uint32_t software = 0;
  switch (settings.Flow) {
    case TFlowControl::None: break;
    case TFlowControl::RtsCts: hardware = CRTSCTS; break;
    // The board's XOFF stops our output and its XON starts it again (IXON); when our input
    // queue runs full, the driver sends XOFF to the board (IXOFF). Only those two characters
    // restart the output, never any byte (IXANY stays off).
    case TFlowControl::XonXoff: software = IXON | IXOFF; break;
    default: return kCommSettingsRefused;
  }
  termios = TtyTermios{};
  termios.iflag = software;
  termios.cflag = size | parity | stop | hardware | CREAD | CLOCAL | BOTHER | (BOTHER << IBSHIFT);
  termios.ispeed = settings.BaudRate;
  termios.ospeed = settings.BaudRate;
  return 0;
}

TCommSettings SettingsFromTermios(const TtyTermios& termios) {
  TCommSettings s;
  s.Id = -1;
  s.fNull = false;
  s.BaudRate = termios.ospeed;
  switch (termios.cflag & CSIZE) {
    case CS5: s.ByteSize = 5; break;
    case CS6: s.ByteSize = 6; break;
    case CS7: s.ByteSize = 7; break;
    default: s.ByteSize = 8; break;
  }
  const uint32_t c = termios.cflag;
  if (!(c & PARENB))
    s.Parity = 0;
  else if (c & CMSPAR)
    s.Parity = (c & PARODD) ? 3 : 4;
  else
    s.Parity = (c & PARODD) ? 1 : 2;
  if (!(c & CSTOPB))
    s.StopBits = 0;
  else
    s.StopBits = s.ByteSize == 5 ? 1 : 2;
  // Hardware flow control wins where both are set, which this program never sets itself.
  if (c & CRTSCTS)
    s.Flow = TFlowControl::RtsCts;
  else if ((termios.iflag & (IXON | IXOFF)) == (IXON | IXOFF))
    s.Flow = TFlowControl::XonXoff;
  else
    s.Flow = TFlowControl::None;
  return s;
}

int ValidateCommSettings(const TCommSettings& settings, std::string* detail) {
  TtyTermios unused;
  const int r = TermiosFromSettings(settings, unused);
  auto tell = [detail](std::string why) {
    if (detail) *detail = std::move(why);
  };
  switch (r) {
    case 0: break;
    case kCommBadBaudRate: tell("a baud rate of 0 cannot be set"); break;
    case kCommBadByteSize:
      tell(std::to_string(settings.ByteSize) + " data bits cannot be set (5 to 8 can)");
      break;
    default:
      if (static_cast<uint8_t>(settings.Flow) > 2)
        tell("flow control code " + std::to_string(static_cast<unsigned>(settings.Flow)) +
             " is unknown (0 none, 1 RTS/CTS, 2 XON/XOFF)");
      else if (settings.Parity > 4)
        tell("parity code " + std::to_string(settings.Parity) +
             " is unknown (0 none, 1 odd, 2 even, 3 mark, 4 space)");
      else if (settings.StopBits == 1)
        tell("one and a half stop bits need 5 data bits");
      else
        tell("stop-bit code " + std::to_string(settings.StopBits) +
             " is unknown (0 one, 1 one and a half, 2 two)");
      break;
  }
  return r;
}

bool DescriptorHungUp(int fd, bool socket) {
  pollfd p{fd, static_cast<short>(POLLIN | (socket ? POLLRDHUP : 0)), 0};
  if (::poll(&p, 1, 0) <= 0) return false;
  if (!(p.revents & (POLLHUP | POLLERR | POLLRDHUP | POLLNVAL))) return false;
  // A hung-up tty fails FIONREAD, which counts as nothing left.
  int waiting = 0;
  return ::ioctl(fd, FIONREAD, &waiting) != 0 || waiting <= 0;
}

uint16_t CommErrorBitsFor(int errorNumber) {
  switch (errorNumber) {
    case EIO:
    case ENXIO:
    case ENODEV:
    case EPIPE:
    case ECONNRESET:
    case ENOTCONN:
    case ESHUTDOWN:
    case ETIMEDOUT: return kCeIoError | kCeHangUp;
    default: return kCeIoError;
  }
}

int WriteSomeBytes(int fd, std::span<const uint8_t> bytes, bool socket, int* errorNumber) {
  const size_t want = std::min<size_t>(bytes.size(), INT_MAX);
  size_t done = 0;
  while (done < want) {
    const uint8_t* from = bytes.data() + done;
    const size_t left = want - done;
    const ssize_t n = socket ? ::send(fd, from, left, MSG_NOSIGNAL | MSG_DONTWAIT)
                             : ::write(fd, from, left);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) break;
    // What went out before the failure is counted; the next write meets the failure again.
    if (done > 0) break;
    if (errorNumber) *errorNumber = errno;
    return -1;
  }
  return static_cast<int>(done);
}

int WaitForRoom(int fd, int timeoutMs, int* errorNumber) {
  auto fail = [errorNumber](int e) {
    if (errorNumber) *errorNumber = e;
    return -1;
  };
  pollfd p{fd, POLLOUT, 0};
  const int r = ::poll(&p, 1, std::max(timeoutMs, 0));
  if (r < 0) return errno == EINTR ? 0 : fail(errno);
  if (r == 0 || (p.revents & POLLOUT)) return r == 0 ? 0 : 1;
  if (p.revents & POLLNVAL) return fail(EBADF);
  // Hung up or failed with no room: a write would only say EAGAIN again, so the caller stops
  // rather than turn its wait into a spin.
  return fail(EIO);
}

std::unique_ptr<CommDevice> OpenTtyDevice(const std::string& path, int* error, std::string* detail) {
  auto fail = [error, detail](int code, std::string why) {
    if (error) *error = code;
    if (detail) *detail = std::move(why);
    return std::unique_ptr<CommDevice>();
  };
  // Asked before the open: opening a FIFO or a disk is not harmless, and a session's
  // terminal is not even opened.
  struct stat named {};
  const bool namedKnown = ::stat(path.c_str(), &named) == 0;
  if (namedKnown) {
    if (const char* kind = NotADeviceKind(named.st_mode))
      return fail(kCommNotDevice, path + " is " + kind);
    if (IsSessionTerminal(named.st_rdev)) return fail(kCommControllingTerminal, SessionTerminalDetail(path));
  }
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.Valid()) {
    const int e = errno;
    if (e == EBUSY) return fail(kCommInUse, path + ": held open exclusively");
    return fail(OpenErrorCode(e), path + ": " + std::strerror(e));
  }
  // The path may have been pointed elsewhere since it was asked about: what was opened is
  // asked again before anything is changed on it.
  struct stat opened {};
  if (::fstat(fd.Get(), &opened) != 0) {
    const int e = errno;
    return fail(kCommCannotOpen, path + ": " + std::strerror(e));
  }
  if (const char* kind = NotADeviceKind(opened.st_mode)) return fail(kCommNotDevice, path + " is " + kind);
  if ((!namedKnown || opened.st_rdev != named.st_rdev) && IsSessionTerminal(opened.st_rdev))
    return fail(kCommControllingTerminal, SessionTerminalDetail(path));
  // Two programs reading one line would each get half of what the board says. The lock is
  // advisory, so it keeps out other instances of this program and terminal programs that
  // lock alike, and is released with the descriptor, however its holder ends.
  if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
    return fail(kCommInUse, path + ": in use by another program");
  // The tty's exclusive mode also keeps out programs that take no lock: their open fails
  // with EBUSY (a privileged process is let through all the same). It is set only where it
  // ends with its holder.
  const bool exclusive = ExclusiveModeClearsOnClose(opened.st_rdev) && ::ioctl(fd.Get(), TIOCEXCL) == 0;
  auto failOpen = [&](int code, std::string detail) {
    if (exclusive) ::ioctl(fd.Get(), TIOCNXCL);
    return fail(code, std::move(detail));
  };

  termios2 t{};
  if (::ioctl(fd.Get(), TCGETS2, &t) != 0) {
    const int e = errno;
    if (e == ENOTTY || e == EINVAL) return failOpen(kCommCannotOpen, path + ": not a serial device");
    return failOpen(kCommCannotOpen, path + ": " + std::strerror(e));
  }
  // Raw mode, keeping the rate and framing the device has until the settings are applied.
  TtyTermios raw = FromKernel(t);
  raw.iflag = 0;
  raw.oflag = 0;
  raw.lflag = 0;
  raw.cflag = (raw.cflag & (CBAUD | CIBAUD | kFramingBits)) | CREAD | CLOCAL;
  ToKernel(raw, t);
  if (::ioctl(fd.Get(), TCSETS2, &t) != 0 || ::ioctl(fd.Get(), TCGETS2, &t) != 0) {
    const int e = errno;
    return failOpen(kCommCannotOpen, path + ": raw mode could not be set: " + std::strerror(e));
  }
  // A pseudo-terminal answers the modem ioctls with ENOTTY (EINVAL on older kernels): it carries
  // bytes only. Asked once here, so that the window knows before it offers DTR, RTS and break.
  int modemBits = 0;
  const int modemError = ::ioctl(fd.Get(), TIOCMGET, &modemBits) == 0 ? 0 : errno;
  if (error) *error = 0;
  return std::make_unique<TtyDevice>(std::move(fd), t, exclusive,
                                     ModemMissingFor(modemError, IsPtySlaveDevice(opened.st_rdev)));
}

int FdDevice::Read(std::span<uint8_t> buf) {
  if (buf.empty()) return 0;
  const size_t want = std::min<size_t>(buf.size(), INT_MAX);
  const ssize_t n = socket_ ? ::recv(fd_.Get(), buf.data(), want, MSG_DONTWAIT) : ::read(fd_.Get(), buf.data(), want);
  if (n > 0) return static_cast<int>(n);
  if (n == 0) {
    // End-of-file comes only once the line has gone: the server closed the connection, the
    // other end of a pseudo-terminal closed, the modem line dropped.
    errors_ |= kCeHangUp;
    return -1;
  }
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  errors_ |= CommErrorBitsFor(errno);
  return -1;
}

int FdDevice::Write(std::span<const uint8_t> bytes) {
  int err = 0;
  const int n = WriteSomeBytes(fd_.Get(), bytes, socket_, &err);
  if (n < 0) errors_ |= CommErrorBitsFor(err);
  return n;
}

int FdDevice::WaitWritable(int timeoutMs) {
  int err = 0;
  const int r = WaitForRoom(fd_.Get(), timeoutMs, &err);
  if (r < 0) errors_ |= CommErrorBitsFor(err);
  return r;
}

uint16_t FdDevice::TakeErrors() {
  const uint16_t errors = errors_;
  errors_ = 0;
  return errors;
}

uint32_t FdDevice::InQueue() const {
  int n = 0;
  return ::ioctl(fd_.Get(), FIONREAD, &n) == 0 && n > 0 ? static_cast<uint32_t>(n) : 0;
}

int FdDevice::OutputPending() const {
  // TIOCOUTQ is SIOCOUTQ for a socket: the bytes sent and not yet acknowledged.
  int n = 0;
  return ::ioctl(fd_.Get(), TIOCOUTQ, &n) == 0 ? n : -1;
}

}  // namespace marlix
