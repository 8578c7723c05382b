#pragma once
// Factories of the devices that TCommDevices::OpenComm puts behind an id. Each returns nullptr and a
// negative error code in *error when the device cannot be opened, with the reason for the
// status line in *detail (either may be null).

#include <memory>
#include <string>
#include <string_view>

#include "comm.h"
#include "tcp_connect.h"

namespace marlix {

/** A POSIX tty (serial adapter, on-board UART, pseudo-terminal): raw mode, non-blocking. */
std::unique_ptr<CommDevice> OpenTtyDevice(const std::string& path, int* error, std::string* detail);
/** A TCP connection to HOST:PORT (the text after "tcp:" or "rfc2217:"), as served by ser2net,
    made the way dial says, carrying bytes only or telnet with the com-port option as kind
    says; waits for the attempt to end. */
std::unique_ptr<CommDevice> OpenTcpDevice(std::string_view hostPort, const TTcpDial& dial, int* error,
                                          std::string* detail, TNetPort kind = TNetPort::Raw);

}  // namespace marlix
