#include "comm.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "comm_devices.h"

namespace marlix {
namespace {

// One slot a device id. The settings record is kept here so that GetCommState answers what
// was last applied, and the NUL discarding is done in one place for every kind of device.
struct Slot {
  std::unique_ptr<CommDevice> device;
  TCommSettings settings;
};

constexpr int kSlots = 16;
std::array<Slot, kSlots> slots;
std::string lastErrorDetail;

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

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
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

void SetCommLastErrorDetail(std::string detail) { lastErrorDetail = std::move(detail); }
const std::string& CommLastErrorDetail() { return lastErrorDetail; }

std::string CommDevicePath(std::string_view name) {
  if (name.size() == 4 && StartsWith(name, "COM") && name[3] >= '1' && name[3] <= '9')
    return "/dev/ttyS" + std::string(1, static_cast<char>(name[3] - 1));
  return std::string(name);
}

int16_t OpenComm(std::string_view name, uint16_t /*inQueue*/, uint16_t /*outQueue*/) {
  // The queue sizes are the kernel's on this system; the input queue of a tty is at least
  // the 4096 bytes asked for.
  lastErrorDetail.clear();
  int error = kIeNOpen;
  std::unique_ptr<CommDevice> device;
  if (const CommDeviceOpener open = FindOpener(name)) {
    device = open(&error);
  } else if (StartsWith(name, "tcp:")) {
    device = OpenTcpDevice(name.substr(4), &error);
  } else if (name.empty()) {
    error = kIeNOpen;
  } else {
    device = OpenTtyDevice(CommDevicePath(name), &error);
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

int SetCommState(const TCommSettings& settings) {
  Slot* slot = Find(settings.Id);
  if (!slot) return kIeBadId;
  lastErrorDetail.clear();
  const int result = slot->device->Configure(settings);
  if (result < 0) return result;
  slot->settings = settings;
  return 0;
}

int ReadComm(int16_t id, std::span<uint8_t> buf) {
  Slot* slot = Find(id);
  if (!slot) return kIeBadId;
  int n = slot->device->Read(buf);
  if (n <= 0 || !slot->settings.fNull) return n;
  const auto end = std::remove(buf.begin(), buf.begin() + n, uint8_t{0});
  return static_cast<int>(end - buf.begin());
}

int WriteComm(int16_t id, std::span<const uint8_t> bytes) {
  Slot* slot = Find(id);
  if (!slot) return kIeBadId;
  return slot->device->Write(bytes);
}

int WriteComm(int16_t id, std::string_view text) {
  return WriteComm(id, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

int GetCommError(int16_t id, TCommStatus* status) {
  Slot* slot = Find(id);
  if (!slot) return kIeBadId;
  const uint16_t errors = slot->device->TakeErrors();
  if (status) {
    status->Errors = errors;
    status->InQueue = slot->device->InQueue();
    status->OutQueue = 0;
  }
  return errors;
}

int CloseComm(int16_t id) {
  Slot* slot = Find(id);
  if (!slot) return kIeBadId;
  slot->device.reset();
  slot->settings = TCommSettings{};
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
