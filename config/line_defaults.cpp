#include "line_defaults.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "ini_table.h"

namespace marlix {
namespace {

constexpr char kCtrlZ = 26;
bool IsValueStop(char c) { return c == ' ' || c == '\t' || c == ';' || c == '['; }

bool Fail(std::string* detail, std::string why) {
  if (detail) *detail = std::move(why);
  return false;
}

std::string ErrnoText(const std::string& path, int error) { return path + ": " + std::strerror(error); }

// Empty when the table reads the values back as they are; otherwise what it would not.
std::string CheckValues(const TPortRequest& v) {
  if (std::string bad = PortNameRefusal(v.CommPort); !bad.empty()) return bad;
  return SettingsRefusal(v.Settings);
}

// Where the value of a key line stands in the line, as the configuration table cuts it.
struct TValueSpan {
  size_t Begin;
  size_t End;
};

// The value's place in a line (without its line end) that the table reads as an entry of key.
std::optional<TValueSpan> ValueOfKey(std::string_view line, std::string_view key) {
  if (line.empty() || line[0] == ';' || line[0] == '[') return std::nullopt;
  const size_t k = line.find_first_not_of('=');
  if (k == std::string_view::npos) return std::nullopt;
  const size_t keyEnd = line.find('=', k);
  if (keyEnd == std::string_view::npos || line.substr(k, keyEnd - k) != key) return std::nullopt;
  size_t v = keyEnd + 1;
  while (v < line.size() && IsValueStop(line[v])) ++v;
  const bool bracketed = line.substr(v).starts_with("tcp:[");
  size_t vEnd = v;
  while (vEnd < line.size() && (!IsValueStop(line[vEnd]) || (bracketed && vEnd == v + 4))) ++vEnd;
  if (vEnd == v) return std::nullopt;  // the table skips a line without a value
  return TValueSpan{v, vEnd};
}

// The file with the values put in.
std::string WithValues(const std::string& old, std::span<const TIniValue> keys) {
  // The table reads complete lines before the first Ctrl-Z; what follows stays as it is, and
  // added keys go in front of it.
  const size_t readable = std::min(old.find(kCtrlZ), old.size());
  const size_t lastNewline = old.rfind('\n', readable == 0 ? 0 : readable - 1);
  const size_t tail = lastNewline == std::string::npos || lastNewline >= readable ? 0 : lastNewline + 1;
  const size_t firstNewline = old.find('\n');
  const std::string eol = firstNewline != std::string::npos && firstNewline > 0 && old[firstNewline - 1] == '\r'
                              ? std::string("\r\n")
                              : std::string("\n");

  struct TReplacement {
    size_t Begin;
    size_t End;
    std::string Text;
  };
  std::vector<TReplacement> replacements;
  std::string added;
  for (const auto& [key, value] : keys) {
    bool found = false;
    for (size_t pos = 0; pos < tail && !found;) {
      const size_t nl = old.find('\n', pos);
      size_t end = nl;
      if (end > pos && old[end - 1] == '\r') --end;
      if (const auto span = ValueOfKey(std::string_view(old).substr(pos, end - pos), key)) {
        replacements.push_back({pos + span->Begin, pos + span->End, value});
        found = true;
      }
      pos = nl + 1;
    }
    if (!found) added += std::string(key) + "=" + value + eol;
  }
  std::sort(replacements.begin(), replacements.end(),
            [](const TReplacement& a, const TReplacement& b) { return a.Begin < b.Begin; });
  std::string text;
  text.reserve(old.size() + added.size() + 64);
  size_t at = 0;
  for (const TReplacement& r : replacements) {
    text.append(old, at, r.Begin - at);
    text += r.Text;
    at = r.End;
  }
  text.append(old, at, tail - at);
  text += added;
  text.append(old, tail, std::string::npos);
  return text;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool ReadFile(const std::string& path, std::string* text, int* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = errno;
    return false;
  }
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = errno;
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    text->append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

}  // namespace

bool SaveLineDefaults(const std::string& path, const TPortRequest& values, std::string* detail) {
  if (const std::string bad = CheckValues(values); !bad.empty()) return Fail(detail, bad);
  const std::array<TIniValue, 5> keys{{
      {"CommPort", values.CommPort},
      {"BaudRate", std::to_string(values.Settings.BaudRate)},
      {"BitsPerWord", std::to_string(values.Settings.ByteSize)},
      {"Parity", std::to_string(values.Settings.Parity)},
      {"NumberStopBits", std::to_string(values.Settings.StopBits)},
  }};
  return SaveIniValues(path, keys, detail);
}

bool SaveIniValues(const std::string& path, std::span<const TIniValue> values, std::string* detail) {
  namespace fs = std::filesystem;
  for (const TIniValue& v : values) {
    if (v.Key.empty() || v.Key.find_first_of("=;[ \t\r\n") != std::string::npos || v.Key[0] == kCtrlZ)
      return Fail(detail, "the key \"" + v.Key + "\" cannot be kept in a configuration");
    if (v.Value.empty() || v.Value.find_first_of("\r\n") != std::string::npos ||
        v.Value.find(kCtrlZ) != std::string::npos)
      return Fail(detail, "the value of " + v.Key + " cannot be kept in a configuration");
  }
  if (path.empty()) return Fail(detail, "no configuration file is named");

  // A configuration reached through a link is written where the link leads, and stays a link.
  std::error_code error;
  fs::path target = fs::path(path);
  if (fs::is_symlink(target, error)) {
    const fs::path resolved = fs::weakly_canonical(target, error);
    if (!error) target = resolved;
  }
  const std::string file = target.string();

  std::string old;
  mode_t mode = 0644;
  struct stat st {};
  if (::stat(file.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return Fail(detail, file + " is not a regular file");
    // A file without any write permission is the user's word that it is not to be changed,
    // whoever runs the program; the rename below would otherwise replace it regardless.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(file.c_str(), W_OK) != 0)
      return Fail(detail, ErrnoText(file, EACCES));
    mode = st.st_mode & 07777;
    int readError = 0;
    if (!ReadFile(file, &old, &readError)) return Fail(detail, ErrnoText(file, readError));
  } else if (errno != ENOENT) {
    return Fail(detail, ErrnoText(file, errno));
  }

  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  fs::create_directories(dir, error);
  if (error) return Fail(detail, dir.string() + ": " + std::strerror(error.value()));

  std::string temp = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return Fail(detail, ErrnoText(dir.string(), errno));
  const std::string text = WithValues(old, values);
  auto abandon = [&](int e) {
    ::close(fd);
    ::unlink(temp.c_str());
    return Fail(detail, ErrnoText(file, e));
  };
  if (::fchmod(fd, mode) != 0) return abandon(errno);
  if (!WriteAll(fd, text)) return abandon(errno ? errno : EIO);
  if (::fsync(fd) != 0) return abandon(errno);
  if (::close(fd) != 0) {
    const int e = errno;
    ::unlink(temp.c_str());
    return Fail(detail, ErrnoText(file, e));
  }
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    const int e = errno;
    ::unlink(temp.c_str());
    return Fail(detail, ErrnoText(file, e));
  }
  // The rename itself lasts once the directory is on disk.
  const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  if (detail) detail->clear();
  return true;
}

}  // namespace marlix
