/*
 * Builds the list of selectable serial ports by scanning a /dev-like directory afresh on each
 * List() call. By-id links come first, then USB and ACM nodes, then the ttyS nodes that also pass
 * the probe. Only the probe's answers outlive a call, in uartAnswers_; a missing directory just
 * adds no entries.
 */
#include "serial_ports.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace marlix {
namespace {

namespace fs = std::filesystem;

bool IsCharacterDevice(const fs::path& path, unsigned long long* rdev = nullptr) {
  struct stat st {};
  // stat follows symbolic links, so a by-id link passes only while its target exists and is a
  // character device.
  if (::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  if (rdev) *rdev = st.st_rdev;
  return true;
}

// ttyUSB2 before ttyUSB10: the number after the prefix counts, not its digits as text.
bool NumberedBefore(const std::string& a, const std::string& b, size_t prefix) {
  auto number = [prefix](const std::string& name) {
    unsigned long long n = 0;
    for (size_t i = prefix; i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])); ++i)
      n = n * 10 + static_cast<unsigned>(name[i] - '0');
    return n;
  };
  const auto na = number(a);
  const auto nb = number(b);
  // Equal numbers, as in ttyS1 and ttyS01, fall back to text order, so the sorted result does not
  // depend on the directory's order.
  return na != nb ? na < nb : a < b;
}

// The names in dir that begin with prefix followed by a digit, in the order of their numbers.
std::vector<std::string> Numbered(const fs::path& dir, const std::string& prefix) {
  std::vector<std::string> names;
  std::error_code error;
  // The error_code overloads keep an unreadable directory from throwing: the loop ends and the
  // names found so far are kept.
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.size() > prefix.size() && name.starts_with(prefix) &&
        std::isdigit(static_cast<unsigned char>(name[prefix.size()])))
      names.push_back(name);
  }
  std::sort(names.begin(), names.end(),
            [&](const std::string& a, const std::string& b) { return NumberedBefore(a, b, prefix.size()); });
  return names;
}

}  // namespace

bool UartAnswers(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the port from
  // becoming our controlling terminal.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == EBUSY || errno == EACCES || errno == EPERM;
  serial_struct info{};
  const bool answers = ::ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
  ::close(fd);
  return answers;
}

TSerialPortLister::TSerialPortLister(std::string root, UartProbe probe)
    : root_(std::move(root)), probe_(std::move(probe)) {}

std::vector<TSerialPort> TSerialPortLister::List() {
  std::vector<TSerialPort> ports;
  const fs::path root(root_);
  std::error_code error;

  std::vector<TSerialPort> byId;
  const fs::path byIdDir = root / "serial" / "by-id";
  for (fs::directory_iterator it(byIdDir, error), end; !error && it != end; it.increment(error)) {
    std::error_code linkError;
    const fs::path target = fs::read_symlink(it->path(), linkError);
    if (linkError || !IsCharacterDevice(it->path())) continue;  // gone with its adapter
    const std::string name = it->path().filename().string();
    byId.push_back({it->path().string(), name + " -> " + target.filename().string()});
  }
  std::sort(byId.begin(), byId.end(), [](const TSerialPort& a, const TSerialPort& b) { return a.Name < b.Name; });
  ports.insert(ports.end(), byId.begin(), byId.end());

  for (const char* prefix : {"ttyUSB", "ttyACM"})
    for (const std::string& name : Numbered(root, prefix))
      if (IsCharacterDevice(root / name)) ports.push_back({(root / name).string(), (root / name).string()});

  for (const std::string& name : Numbered(root, "ttyS")) {
    const fs::path path = root / name;
    unsigned long long rdev = 0;
    if (!IsCharacterDevice(path, &rdev)) continue;
    // With the device number in the key, a node recreated under the same path with another number
    // is probed again; a kept false answer hides a phantom without reopening it.
    const auto key = std::make_pair(path.string(), rdev);
    auto known = uartAnswers_.find(key);
    // An empty probe counts as no answer, so new ttyS nodes are then left out.
    if (known == uartAnswers_.end()) known = uartAnswers_.emplace(key, probe_ && probe_(path.string())).first;
    if (known->second) ports.push_back({path.string(), path.string()});
  }
  return ports;
}

}  // namespace marlix
