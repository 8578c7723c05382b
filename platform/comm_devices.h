#pragma once
// Factories of the devices that OpenComm puts behind an id. Each returns nullptr and a
// negative error code in *error when the device cannot be opened, with the reason for the
// status line in *detail (either may be null).

#include <memory>
#include <string>
#include <string_view>

#include "comm.h"

namespace marlix {

/** A POSIX tty (serial adapter, on-board UART, pseudo-terminal): raw mode, non-blocking. */
std::unique_ptr<CommDevice> OpenTtyDevice(const std::string& path, int* error, std::string* detail);
/** A raw TCP connection to HOST:PORT (the text after "tcp:"), as served by ser2net. */
std::unique_ptr<CommDevice> OpenTcpDevice(std::string_view hostPort, int* error, std::string* detail);

/** Opens a device that a library above the platform provides under a fixed name. */
using CommDeviceOpener = std::unique_ptr<CommDevice> (*)(int* error, std::string* detail);
/**
 * Makes OpenComm open NAME (matched exactly, before any other kind of name) with OPEN. Called
 * at start-up, before the first OpenComm; registering a name again replaces its opener. This is
 * how the built-in board emulator (SIM) reaches the device table without the platform layer
 * knowing the emulator.
 */
void RegisterCommDevice(std::string_view name, CommDeviceOpener open);


}  // namespace marlix
