#include "comm.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "comm_devices.h"

namespace marlix {
namespace {

/** The bytes written to a device that it has not taken yet, oldest first. */
class OutQueue {
 public:
  size_t Size() const { return bytes_.size() - head_; }
  bool Empty() const { return Size() == 0; }
  std::span<const uint8_t> Front() const { return std::span(bytes_).subspan(head_); }
  void Append(std::span<const uint8_t> bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
  /** The device took the first n bytes. */
  void Drop(size_t n) {
    head_ += std::min(n, Size());
    if (head_ == bytes_.size()) {
      bytes_.clear();
      head_ = 0;
    } else if (head_ >= 4096 && head_ * 2 >= bytes_.size()) {
      // Taken bytes are let go in steps, so a long drain does not move the rest for every byte.
      bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(head_));
      head_ = 0;
    }
  }

 private:
  std::vector<uint8_t> bytes_;
  size_t head_ = 0;
};

// One slot a device id. The settings record is kept here so that GetCommState answers what
// was last applied, and the NUL discarding and the outgoing queue are done in one place for
// every kind of device.
struct Slot {
  std::unique_ptr<CommDevice> device;
  TCommSettings settings;
  OutQueue out;
  TCommOutState counts;  // Taken and Refused; Waiting is the queue's size
  uint64_t read = 0;     // bytes the device has given to reads since it was opened
  std::function<void()> outHandler;
};

constexpr int kSlots = 16;

// Devices registered by name from above the platform layer (the board emulator's SIM).
struct NamedOpener {
  std::string name;
  CommDeviceOpener open;
};

}  // namespace

struct TCommDevices::Slots {
  std::array<Slot, kSlots> slots;
  std::vector<NamedOpener> namedOpeners;
  TTcpDial dial;

  CommDeviceOpener FindOpener(std::string_view name) const {
    for (const NamedOpener& entry : namedOpeners)
      if (entry.name == name) return entry.open;
    return nullptr;
  }

  static bool Holds(int16_t id) { return id >= 0 && id < kSlots; }
  Slot* Find(int16_t id) {
    return Holds(id) && slots[static_cast<size_t>(id)].device ? &slots[static_cast<size_t>(id)] : nullptr;
  }
  const Slot* Find(int16_t id) const {
    return Holds(id) && slots[static_cast<size_t>(id)].device ? &slots[static_cast<size_t>(id)] : nullptr;
  }

  int16_t Attach(std::unique_ptr<CommDevice> device);
};

int16_t TCommDevices::Slots::Attach(std::unique_ptr<CommDevice> device) {
  for (int16_t id = 0; id < kSlots; ++id) {
    Slot& slot = slots[static_cast<size_t>(id)];
    if (!slot.device) {
      slot.settings = device->Current();
      slot.settings.Id = id;
      slot.device = std::move(device);
      return id;
    }
  }
  return kCommNoSlot;
}

namespace {

// Hands the device what it takes now of the queue; the count, or -1 when it failed.
int Transmit(Slot& slot) {
  if (slot.out.Empty()) return 0;
  const int n = slot.device->Write(slot.out.Front());
  if (n <= 0) return n;
  slot.out.Drop(static_cast<size_t>(n));
  slot.counts.Taken += static_cast<uint64_t>(n);
  return n;
}

void TellOutHandler(const Slot& slot) {
  // A copy, so that a handler that changes the handler does not destroy itself while it runs.
  if (std::function<void()> handler = slot.outHandler) handler();
}

// Writes every byte, waiting for the device while it keeps taking them; true when all went,
// false when it failed or took nothing for stallMs. *done is what it took either way.
bool WriteAll(Slot& slot, std::span<const uint8_t> bytes, int stallMs, size_t* done) {
  using Clock = std::chrono::steady_clock;
  *done = 0;
  auto lastProgress = Clock::now();
  while (*done < bytes.size()) {
    const int n = slot.device->Write(bytes.subspan(*done));
    if (n < 0) return false;
    if (n > 0) {
      *done += static_cast<size_t>(n);
      slot.counts.Taken += static_cast<uint64_t>(n);
      lastProgress = Clock::now();
      continue;
    }
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastProgress);
    const auto remaining = stallMs - waited.count();
    if (remaining <= 0) return false;
    if (slot.device->WaitWritable(static_cast<int>(remaining)) < 0) return false;
  }
  return true;
}

}  // namespace

TCommDevices::TCommDevices() : slots_(std::make_unique<Slots>()) {}

// Each device is closed before the one after it, as CloseComm would close them one by one.
TCommDevices::~TCommDevices() {
  for (Slot& slot : slots_->slots) slot = Slot{};
}

void TCommDevices::RegisterCommDevice(std::string_view name, CommDeviceOpener open) {
  std::vector<NamedOpener>& namedOpeners = slots_->namedOpeners;
  for (NamedOpener& entry : namedOpeners) {
    if (entry.name == name) {
      entry.open = open;
      return;
    }
  }
  namedOpeners.push_back({std::string(name), open});
}

void TCommDevices::SetTcpDial(TTcpDial dial) { slots_->dial = std::move(dial); }

const TTcpDial& TCommDevices::TcpDial() const { return slots_->dial; }

std::string CommDevicePath(std::string_view name) {
  if (name.size() == 4 && name.starts_with("COM") && name[3] >= '1' && name[3] <= '9')
    return "/dev/ttyS" + std::string(1, static_cast<char>(name[3] - 1));
  return std::string(name);
}

int16_t TCommDevices::OpenComm(std::string_view name, uint16_t /*inQueue*/, uint16_t /*outQueue*/,
                               std::string* detail) {
  // The queue sizes asked for are not used. The input queue is the device's own (a tty's holds
  // at least the 4096 bytes the board's line asks for), and the outgoing queue is the slot's,
  // kCommOutQueueMax bytes for every device, far more than the 128 asked for, so that a long
  // paste or a download is queued whole.
  if (detail) detail->clear();
  int error = kCommCannotOpen;
  std::unique_ptr<CommDevice> device;
  TNetPort kind = TNetPort::Raw;
  std::string_view hostPort;
  if (const CommDeviceOpener open = slots_->FindOpener(name)) {
    device = open(&error, detail);
  } else if (SplitNetPortName(name, &kind, &hostPort)) {
    device = OpenTcpDevice(hostPort, slots_->dial, &error, detail, kind);
  } else if (name.empty()) {
    error = kCommCannotOpen;
  } else {
    device = OpenTtyDevice(CommDevicePath(name), &error, detail);
  }
  if (!device) return static_cast<int16_t>(error < 0 ? error : kCommCannotOpen);
  return slots_->Attach(std::move(device));
}

int16_t TCommDevices::AttachCommDevice(std::unique_ptr<CommDevice> device) {
  if (!device) return kCommBadId;
  return slots_->Attach(std::move(device));
}

int TCommDevices::GetCommState(int16_t id, TCommSettings& settings) const {
  const Slot* slot = slots_->Find(id);
  if (!slot) return kCommBadId;
  settings = slot->settings;
  return 0;
}

int TCommDevices::SetCommState(const TCommSettings& settings, std::string* detail) {
  if (detail) detail->clear();
  Slot* slot = slots_->Find(settings.Id);
  if (!slot) return kCommBadId;
  const int result = slot->device->Configure(settings, detail);
  if (result < 0) return result;
  slot->settings = settings;
  return 0;
}

int TCommDevices::ReadComm(int16_t id, std::span<uint8_t> buf, int* arrived) { return ReadComm(id, buf, arrived, {}); }

int TCommDevices::ReadComm(int16_t id, std::span<uint8_t> buf, int* arrived, const CommReadTee& tee) {
  if (arrived) *arrived = 0;
  Slot* slot = slots_->Find(id);
  if (!slot) return kCommBadId;
  int n = slot->device->Read(buf);
  if (n > 0) slot->read += static_cast<uint64_t>(n);
  if (arrived && n > 0) *arrived = n;
  if (tee && n > 0) tee(buf.first(static_cast<size_t>(n)));
  if (n <= 0 || !slot->settings.fNull) return n;
  const auto end = std::remove(buf.begin(), buf.begin() + n, uint8_t{0});
  return static_cast<int>(end - buf.begin());
}

int TCommDevices::WriteComm(int16_t id, std::span<const uint8_t> bytes) {
  Slot* slot = slots_->Find(id);
  if (!slot) return kCommBadId;
  // What waits goes first: the line gets the bytes in the order they were written.
  if (Transmit(*slot) < 0) return -1;
  // Refused whole, so that a command line never goes out in part.
  if (bytes.size() > kCommOutQueueMax - slot->out.Size()) {
    slot->counts.Refused += bytes.size();
    TellOutHandler(*slot);
    return -1;
  }
  size_t taken = 0;
  if (slot->out.Empty()) {
    const int n = slot->device->Write(bytes);
    if (n < 0) return -1;
    taken = static_cast<size_t>(n);
    slot->counts.Taken += taken;
  }
  if (taken < bytes.size()) {
    slot->out.Append(bytes.subspan(taken));
    TellOutHandler(*slot);
  }
  return static_cast<int>(bytes.size());
}

int TCommDevices::WriteComm(int16_t id, std::string_view text) {
  return WriteComm(id, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

int TCommDevices::WriteCommWait(int16_t id, std::span<const uint8_t> bytes, int stallMs) {
  Slot* slot = slots_->Find(id);
  if (!slot) return kCommBadId;
  if (bytes.size() > static_cast<size_t>(INT_MAX)) return -1;
  size_t done = 0;
  const bool queueWent = WriteAll(*slot, slot->out.Front(), stallMs, &done);
  slot->out.Drop(done);
  if (!queueWent || !WriteAll(*slot, bytes, stallMs, &done)) return -1;
  return static_cast<int>(done);
}

int TCommDevices::WriteCommWait(int16_t id, std::string_view text, int stallMs) {
  return WriteCommWait(id, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), stallMs);
}

int TCommDevices::WaitCommSent(int16_t id, int stallMs) {
  Slot* slot = slots_->Find(id);
  if (!slot) return kCommBadId;
  // No descriptor tells when a queue has emptied: it is asked again every few milliseconds.
  constexpr auto kStep = std::chrono::milliseconds(5);
  int pending = slot->device->OutputPending();
  auto stalled = std::chrono::milliseconds(0);
  while (pending > 0) {
    if (stalled >= std::chrono::milliseconds(stallMs)) return pending;
    std::this_thread::sleep_for(kStep);
    const int now = slot->device->OutputPending();
    stalled = now < pending ? std::chrono::milliseconds(0) : stalled + kStep;
    pending = now;
  }
  return 0;
}

int TCommDevices::TransmitComm(int16_t id) {
  Slot* slot = slots_->Find(id);
  if (!slot) return kCommBadId;
  return Transmit(*slot);
}

int TCommDevices::GetCommOutState(int16_t id, TCommOutState& state) const {
  const Slot* slot = slots_->Find(id);
  if (!slot) return kCommBadId;
  state = slot->counts;
  state.Waiting = static_cast<uint32_t>(slot->out.Size());
  return 0;
}

int TCommDevices::CommOutputPending(int16_t id) const {
  const Slot* slot = slots_->Find(id);
  return slot ? slot->device->OutputPending() : kCommBadId;
}

int TCommDevices::SetCommOutHandler(int16_t id, std::function<void()> handler) {
  Slot* slot = slots_->Find(id);
  if (!slot) return kCommBadId;
  slot->outHandler = std::move(handler);
  return 0;
}

uint64_t TCommDevices::CommBytesRead(int16_t id) const {
  const Slot* slot = slots_->Find(id);
  return slot ? slot->read : 0;
}

uint32_t TCommDevices::CommInQueue(int16_t id) const {
  const Slot* slot = slots_->Find(id);
  return slot ? slot->device->InQueue() : 0;
}

int TCommDevices::GetCommError(int16_t id, TCommStatus* status) {
  Slot* slot = slots_->Find(id);
  if (!slot) return kCommBadId;
  const uint16_t errors = slot->device->TakeErrors();
  if (status) {
    status->Errors = errors;
    status->InQueue = slot->device->InQueue();
    status->OutQueue = static_cast<uint32_t>(slot->out.Size());
  }
  return errors;
}

int TCommDevices::CloseComm(int16_t id) {
  Slot* slot = slots_->Find(id);
  if (!slot) return kCommBadId;
  *slot = Slot{};
  return 0;
}

int TCommDevices::CommReadyFd(int16_t id) const {
  const Slot* slot = slots_->Find(id);
  return slot ? slot->device->ReadyFd() : -1;
}

bool TCommDevices::CommHungUp(int16_t id) const {
  const Slot* slot = slots_->Find(id);
  return slot && slot->device->HungUp();
}

std::string TCommDevices::CommModemMissing(int16_t id) const {
  const Slot* slot = slots_->Find(id);
  return slot ? slot->device->ModemControlMissing() : CommErrorText(kCommBadId);
}

int TCommDevices::GetCommModem(int16_t id) {
  Slot* slot = slots_->Find(id);
  return slot ? slot->device->ModemLines() : kCommBadId;
}

int TCommDevices::SetCommModem(int16_t id, uint8_t mask, uint8_t lines) {
  Slot* slot = slots_->Find(id);
  return slot ? slot->device->SetModemOutputs(mask, lines) : kCommBadId;
}

int TCommDevices::SendCommBreak(int16_t id, int ms) {
  Slot* slot = slots_->Find(id);
  return slot ? slot->device->SendBreak(ms) : kCommBadId;
}

int TCommDevices::SetCommBreak(int16_t id, bool on) {
  Slot* slot = slots_->Find(id);
  return slot ? slot->device->SetBreak(on) : kCommBadId;
}

std::string CommErrorText(int code) {
  switch (code) {
    case kCommBadId: return "no such device";
    case kCommInUse: return "in use by another program";
    case kCommCannotOpen: return "not found";
    case kCommNoSlot: return "too many devices open";
    case kCommSettingsRefused: return "settings refused";
    case kCommDeviceFailed: return "device failed";
    case kCommBadByteSize: return "data bits not supported";
    case kCommBadBaudRate: return "baud rate not supported";
    case kCommNoPermission: return "permission denied";
    case kCommControllingTerminal: return "not opened";
    case kCommNotDevice: return "not a serial device";
    default: return code < 0 ? "error " + std::to_string(code) : std::string();
  }
}

const char* FlowControlName(TFlowControl flow) {
  switch (flow) {
    case TFlowControl::None: return "none";
    case TFlowControl::RtsCts: return "RTS/CTS";
    case TFlowControl::XonXoff: return "XON/XOFF";
  }
  return "unknown";
}

std::string CommSettingsText(const TLineSettings& s) {
  static constexpr char kParity[] = {'N', 'O', 'E', 'M', 'S'};
  const char parity = s.Parity < 5 ? kParity[s.Parity] : '?';
  const char* stop = s.StopBits == 0 ? "1" : s.StopBits == 1 ? "1.5" : s.StopBits == 2 ? "2" : "?";
  char text[48];
  std::snprintf(text, sizeof text, "%u %u%c%s", static_cast<unsigned>(s.BaudRate),
                static_cast<unsigned>(s.ByteSize), parity, stop);
  // A line without flow control reads as it always did.
  if (s.Flow == TFlowControl::None) return text;
  return std::string(text) + " " + FlowControlName(s.Flow);
}

}  // namespace marlix
