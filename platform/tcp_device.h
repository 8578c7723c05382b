#pragma once
// A raw TCP connection behind a comm id: a board on a serial port of another machine, served
// by ser2net or a terminal server. The line settings live on the server side.

#include <memory>
#include <string>
#include <string_view>

#include "comm.h"
#include "tcp_connect.h"
#include "tty_device.h"

namespace marlix {

/**
 * Splits "HOST:PORT" into its parts. HOST is a name, an IPv4 address or an IPv6 address in
 * brackets ("[::1]:2000"); PORT is a number from 1 to 65535. Returns false, with a reason
 * fit for the status line in *reason, when the text is not of that form.
 */
bool SplitHostPort(std::string_view text, std::string& host, std::string& port,
                   std::string* reason);

/** The device on a connected socket: no delay for single bytes, keep-alive probes on. */
std::unique_ptr<CommDevice> TcpDeviceOn(UniqueFd connected);

}  // namespace marlix
