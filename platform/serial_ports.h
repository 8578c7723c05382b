#pragma once
// The serial ports that are there now, for the user to choose from: adapters by their
// /dev/serial/by-id/ links, then the USB, ACM and on-board ttys by name.

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace marlix {

/** One port that can be chosen: the name to open, and how the list shows it. */
struct TSerialPort {
  std::string Name;   // the path to open, e.g. /dev/serial/by-id/usb-FTDI_FT232R_A1B2
  std::string Shown;  // e.g. "usb-FTDI_FT232R_A1B2 -> ttyUSB0"; the path itself for a tty
  bool operator==(const TSerialPort&) const = default;
};

/** True when an on-board UART answers at the path; false for a phantom (no UART behind it). */
using UartProbe = std::function<bool(const std::string& path)>;

/**
 * Opens the path without waiting and asks the driver for its UART (TIOCGSERIAL): a ttyS that
 * cannot be opened for an I/O error, does not answer or names no UART is a phantom. One that
 * another program holds (EBUSY) or the user may not open (EACCES) is there all the same.
 */
bool UartAnswers(const std::string& path);

/**
 * The ports under root (a directory laid out like /dev), in the order they are offered: every
 * link in root/serial/by-id that leads to a character device, shown with the name of the node it
 * links to, in name order; then root/ttyUSB*, root/ttyACM* and the root/ttyS* that answer, each
 * in the order of its number. A ttyS is asked once for each device node and path: the answer is
 * kept in the lister, so a refresh does not open a port, and work its modem lines, every time.
 */
class TSerialPortLister {
 public:
  explicit TSerialPortLister(std::string root = "/dev", UartProbe probe = UartAnswers);
  std::vector<TSerialPort> List();

 private:
  std::string root_;
  UartProbe probe_;
  std::map<std::pair<std::string, unsigned long long>, bool> uartAnswers_;  // by path and device number
};

}  // namespace marlix
