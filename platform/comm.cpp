#include "comm.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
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
std::array<Slot, kSlots> slots;

// Devices registered by name from above the platform layer (the board emulator's SIM).
struct NamedOpener {
  std::string name;
  CommDeviceOpener open;
};
std::vector<NamedOpener> namedOpeners;

CommDeviceOpener FindOpener(std::string_view name) {
  for (const NamedOpener& entry : namedOpeners)
    if (entry.name == name) return entry.open;
  return nullptr;
}

Slot* Find(int16_t id) {
  if (id < 0 || id >= kSlots || !slots[static_cast<size_t>(id)].device) return nullptr;
  return &slots[static_cast<size_t>(id)];
}

int16_t Attach(std::unique_ptr<CommDevice> device) {
  for (int16_t id = 0; id < kSlots; ++id) {
    Slot& slot = slots[static_cast<size_t>(id)];
    if (!slot.device) {
      slot.settings = device->Current();
      slot.settings.Id = id;
      slot.device = std::move(device);
      return id;
    }
  }
  return kIeMemory;
}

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

void RegisterCommDevice(std::string_view name, CommDeviceOpener open) {
  for (NamedOpener& entry : namedOpeners) {
    if (entry.name == name) {
      entry.open = open;
      return;
    }
  }
  namedOpeners.push_back({std::string(name), open});
}

std::string CommDevicePath(std::string_view name) {
  if (name.size() == 4 && name.starts_with("COM") && name[3] >= '1' && name[3] <= '9')
    return "/dev/ttyS" + std::string(1, static_cast<char>(name[3] - 1));
  return std::string(name);
}

int16_t OpenComm(std::string_view name, uint16_t /*inQueue*/, uint16_t /*outQueue*/,
                 std::string* detail) {
  // The queue sizes are the kernel's on this system; the input queue of a tty is at least
  // the 4096 bytes asked for.
  if (detail) detail->clear();
  int error = kIeNOpen;
  std::unique_ptr<CommDevice> device;
  if (const CommDeviceOpener open = FindOpener(name)) {
    device = open(&error, detail);
  } else if (name.starts_with("tcp:")) {
    device = OpenTcpDevice(name.substr(4), &error, detail);
  } else if (name.empty()) {
    error = kIeNOpen;
  } else {
    device = OpenTtyDevice(CommDevicePath(name), &error, detail);
  }
  if (!device) return static_cast<int16_t>(error < 0 ? error : kIeNOpen);
  return Attach(std::move(device));
}

int16_t AttachCommDevice(std::unique_ptr<CommDevice> device) {
  if (!device) return kIeBadId;
  return Attach(std::move(device));
}

int GetCommState(int16_t id, TCommSettings& settings) {
  Slot* slot = Find(id);
  if (!slot) return kIeBadId;
  settings = slot->settings;
  return 0;
}

int SetCommState(const TCommSettings& settings, std::string* detail) {
  if (detail) detail->clear();
  Slot* slot = Find(settings.Id);
  if (!slot) return kIeBadId;
  const int result = slot->device->Configure(settings, detail);
  if (result < 0) return result;
  slot->settings = settings;
  return 0;
}

int ReadComm(int16_t id, std::span<uint8_t> buf, int* arrived) { return ReadComm(id, buf, arrived, {}); }

int ReadComm(int16_t id, std::span<uint8_t> buf, int* arrived, const CommReadTee& tee) {
  if (arrived) *arrived = 0;
  Slot* slot = Find(id);
  if (!slot) return kIeBadId;
  int n = slot->device->Read(buf);
  if (n > 0) slot->read += static_cast<uint64_t>(n);
  if (arrived && n > 0) *arrived = n;
  if (tee && n > 0) tee(buf.first(static_cast<size_t>(n)));
  if (n <= 0 || !slot->settings.fNull) return n;
  const auto end = std::remove(buf.begin(), buf.begin() + n, uint8_t{0});
  return static_cast<int>(end - buf.begin());
}

int WriteComm(int16_t id, std::span<const uint8_t> bytes) {
  Slot* slot = Find(id);
  if (!slot) return kIeBadId;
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

int WriteComm(int16_t id, std::string_view text) {
  return WriteComm(id, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

int WriteCommWait(int16_t id, std::span<const uint8_t> bytes, int stallMs) {
  Slot* slot = Find(id);
  if (!slot) return kIeBadId;
  if (bytes.size() > static_cast<size_t>(INT_MAX)) return -1;
  size_t done = 0;
  const bool queueWent = WriteAll(*slot, slot->out.Front(), stallMs, &done);
  slot->out.Drop(done);
  if (!queueWent || !WriteAll(*slot, bytes, stallMs, &done)) return -1;
  return static_cast<int>(done);
}

int WriteCommWait(int16_t id, std::string_view text, int stallMs) {
  return WriteCommWait(id, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), stallMs);
}

int TransmitComm(int16_t id) {
  Slot* slot = Find(id);
  if (!slot) return kIeBadId;
  return Transmit(*slot);
}

int GetCommOutState(int16_t id, TCommOutState& state) {
  Slot* slot = Find(id);
  if (!slot) return kIeBadId;
  state = slot->counts;
  state.Waiting = static_cast<uint32_t>(slot->out.Size());
  return 0;
}

int SetCommOutHandler(int16_t id, std::function<void()> handler) {
  Slot* slot = Find(id);
  if (!slot) return kIeBadId;
  slot->outHandler = std::move(handler);
  return 0;
}

uint64_t CommBytesRead(int16_t id) {
  const Slot* slot = Find(id);
  return slot ? slot->read : 0;
}

int GetCommError(int16_t id, TCommStatus* status) {
  Slot* slot = Find(id);
  if (!slot) return kIeBadId;
  const uint16_t errors = slot->device->TakeErrors();
  if (status) {
    status->Errors = errors;
    status->InQueue = slot->device->InQueue();
    status->OutQueue = static_cast<uint32_t>(slot->out.Size());
  }
  return errors;
}

int CloseComm(int16_t id) {
  Slot* slot = Find(id);
  if (!slot) return kIeBadId;
  *slot = Slot{};
  return 0;
}

int CommReadyFd(int16_t id) {
  Slot* slot = Find(id);
  return slot ? slot->device->ReadyFd() : -1;
}

bool CommHungUp(int16_t id) {
  Slot* slot = Find(id);
  return slot && slot->device->HungUp();
}

std::string CommErrorText(int code) {
  switch (code) {
    case kIeBadId: return "no such device";
    case kIeOpen: return "in use by another program";
    case kIeNOpen: return "not found";
    case kIeMemory: return "too many devices open";
    case kIeDefault: return "settings refused";
    case kIeHardware: return "device failed";
    case kIeByteSize: return "data bits not supported";
    case kIeBaudRate: return "baud rate not supported";
    case kIePermission: return "permission denied";
    case kIeTerminal: return "not opened";
    case kIeNotDevice: return "not a serial device";
    default: return code < 0 ? "error " + std::to_string(code) : std::string();
  }
}

std::string CommSettingsText(const TCommSettings& s) {
  static constexpr char kParity[] = {'N', 'O', 'E', 'M', 'S'};
  const char parity = s.Parity < 5 ? kParity[s.Parity] : '?';
  const char* stop = s.StopBits == 0 ? "1" : s.StopBits == 1 ? "1.5" : s.StopBits == 2 ? "2" : "?";
  char text[48];
  std::snprintf(text, sizeof text, "%u %u%c%s", static_cast<unsigned>(s.BaudRate),
                static_cast<unsigned>(s.ByteSize), parity, stop);
  return text;
}

}  // namespace marlix
