#include "line_defaults.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "ini_scan.h"
#include "ini_table.h"
#include "user_file.h"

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

// A piece of the old text replaced: [Begin, End) gives way to Text (an insertion when equal).
struct TReplacement {
  size_t Begin;
  size_t End;
  std::string Text;
};

std::string Applied(const std::string& old, std::vector<TReplacement> replacements) {
  std::stable_sort(replacements.begin(), replacements.end(),
                   [](const TReplacement& a, const TReplacement& b) { return a.Begin < b.Begin; });
  std::string text;
  text.reserve(old.size() + 256);
  size_t at = 0;
  for (const TReplacement& r : replacements) {
    text.append(old, at, r.Begin - at);
    text += r.Text;
    at = r.End;
  }
  text.append(old, at, std::string::npos);
  return text;
}

bool IsSaved(std::span<const TIniValue> values, std::string_view key) {
  return std::any_of(values.begin(), values.end(), [&](const TIniValue& v) { return v.Key == key; });
}

// Empty when the table that the new text loads answers the saved keys with their values and
// every other key as the old text's table does; otherwise what it would read differently.
std::string Disagreement(const std::string& old, const std::string& text, std::span<const TIniValue> values) {
  const TIniTable before = TIniTable::FromText(old);
  const TIniTable after = TIniTable::FromText(text);
  for (const TIniValue& value : values) {
    const std::string& key = value.Key;
    const std::string& wanted = value.Value;
    if (after.Lookup(key) != wanted)
      return key + " would be read back as \"" + after.Lookup(key) + "\", not \"" + wanted + "\"";
  }
  std::vector<std::string> keys;
  for (const std::string* version : {&old, &text})
    for (const TIniLine& line : ScanIniText(*version).Lines)
      if (line.Kind == TIniLine::TKind::Entry) keys.push_back(line.Key.substr(0, TIniTable::kMaxKey));
  for (const std::string& key : keys) {
    if (IsSaved(values, key)) continue;
    if (std::string_view(before.Lookup(key)) != after.Lookup(key))
      return "the change would make " + key + " read \"" + after.Lookup(key) + "\" instead of \"" +
             before.Lookup(key) + "\"";
  }
  return {};
}

// The file with the values put in, found by the same reading the configuration table loads
// by; or nothing, with the reason in *why, when no way of putting them in is read back as
// saved with every other key as it was.
std::optional<std::string> WithValues(const std::string& old, std::span<const TIniValue> values, std::string* why) {
  const TIniScan scan = ScanIniText(old);
  // The entries the table holds; those after them are never read.
  std::vector<const TIniLine*> read;
  for (const TIniLine& line : scan.Lines)
    if (line.Kind == TIniLine::TKind::Entry && read.size() < static_cast<size_t>(TIniTable::kMaxEntries))
      read.push_back(&line);

  // A value that is written only over an entry the table holds is left out where there is none.
  std::vector<TIniValue> written;
  for (const TIniValue& v : values)
    if (!v.OnlyOverEntry ||
        std::any_of(read.begin(), read.end(), [&](const TIniLine* line) { return line->Key == v.Key; }))
      written.push_back(v);
  values = written;

  std::vector<TReplacement> replacements;
  std::vector<size_t> missing;
  for (size_t i = 0; i < values.size(); ++i) {
    const auto found =
        std::find_if(read.begin(), read.end(), [&](const TIniLine* line) { return line->Key == values[i].Key; });
    if (found == read.end()) {
      missing.push_back(i);
      continue;
    }
    const TIniLine& line = **found;
    // A value that the line's length limit cut goes on in the file up to its own end.
    size_t end = line.ValueEnd;
    if (line.ValueCutByLine)
      while (end < old.size() && !IsValueStop(old[end]) && old[end] != '\n' && old[end] != kCtrlZ) ++end;
    replacements.push_back({line.ValueBegin, end, values[i].Value});
  }
  if (missing.empty()) {
    std::string text = Applied(old, replacements);
    *why = Disagreement(old, text, values);
    if (why->empty()) return text;
    return std::nullopt;
  }

  const size_t newline = old.find('\n');
  const std::string eol = newline != std::string::npos && newline > 0 && old[newline - 1] == '\r' ? "\r\n" : "\n";
  std::string added;
  for (size_t i : missing) added += values[i].Key + "=" + values[i].Value + eol;
  // Where the keys added are read: after the last line that a read takes; or, when the table
  // would be full before them, in front of the entries that they push out of it, which is
  // right only when those are never asked for (a key given twice).
  std::vector<size_t> places{scan.ReadEnd};
  const size_t room = static_cast<size_t>(TIniTable::kMaxEntries) - read.size();
  if (missing.size() > room) places = {read[read.size() - (missing.size() - room)]->Begin};
  for (const size_t place : places) {
    // A line cut at its length limit may end where no line feed does.
    size_t before = place;
    while (before > scan.TextBegin && old[before - 1] == '\r') --before;
    const bool lineStart = before == scan.TextBegin || old[before - 1] == '\n';
    std::vector<TReplacement> all = replacements;
    all.push_back({place, place, (lineStart ? "" : eol) + added});
    std::string text = Applied(old, all);
    *why = Disagreement(old, text, values);
    if (why->empty()) return text;
  }
  if (missing.size() > room)
    *why = "the configuration reads only its first " + std::to_string(TIniTable::kMaxEntries) + " key lines, and " +
           values[missing.front()].Key + " would not be among them";
  return std::nullopt;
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

// The temporary files that saves into file left behind when they were killed before their
// rename: named as mkstemp names them beside file, ours, and locked by no save under way.
void RemoveLeftTemporaries(const std::filesystem::path& dir, const std::string& file) {
  namespace fs = std::filesystem;
  const std::string prefix = "." + file + ".";
  std::error_code error;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) continue;
    if (!std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
      continue;
    const TUserFile temp = OpenRegularFile(it->path().string(), O_RDONLY);
    struct stat st {};
    if (!temp.Ok() || ::fstat(temp.Fd.Get(), &st) != 0 || st.st_uid != ::geteuid()) continue;
    // A save under way holds its temporary file locked until it has renamed it.
    if (::flock(temp.Fd.Get(), LOCK_EX | LOCK_NB) != 0) continue;
    ::unlink(it->path().c_str());
  }
}

}  // namespace

bool SaveLineDefaults(const std::string& path, const TPortRequest& values, std::string* detail,
                      std::string_view newFileText) {
  if (const std::string bad = CheckValues(values); !bad.empty()) return Fail(detail, bad);
  // No flow control is what a file without the key means: it is written over an entry the
  // file has, and not added to one that has none, which stays as it was.
  const bool flow = values.Settings.Flow != TFlowControl::None;
  const std::array<TIniValue, 6> keys{{
      {"CommPort", values.CommPort},
      {"BaudRate", std::to_string(values.Settings.BaudRate)},
      {"BitsPerWord", std::to_string(values.Settings.ByteSize)},
      {"Parity", std::to_string(values.Settings.Parity)},
      {"NumberStopBits", std::to_string(values.Settings.StopBits)},
      {"FlowControl", FlowControlKey(values.Settings.Flow), !flow},
  }};
  return SaveIniValues(path, keys, detail, newFileText);
}

bool SaveIniValues(const std::string& path, std::span<const TIniValue> values, std::string* detail,
                   std::string_view newFileText) {
  namespace fs = std::filesystem;
  for (const TIniValue& v : values) {
    if (v.Key.empty() || v.Key.find_first_of("=;[ \t\r\n") != std::string::npos || v.Key[0] == kCtrlZ)
      return Fail(detail, "the key \"" + v.Key + "\" cannot be kept in a configuration");
    if (v.Value.empty() || v.Value.find_first_of("\r\n") != std::string::npos ||
        v.Value.find(kCtrlZ) != std::string::npos)
      return Fail(detail, "the value of " + v.Key + " cannot be kept in a configuration");
  }
  if (path.empty()) return Fail(detail, "no configuration file is named");

  // A configuration reached through a link is written where the link leads, and stays a link;
  // a link that leads nowhere is not replaced by a file of its own.
  std::error_code error;
  fs::path target = fs::path(path);
  if (fs::is_symlink(target, error)) {
    const fs::path resolved = fs::canonical(target, error);
    if (error) {
      std::error_code ignored;
      const std::string leads = path + " is a symbolic link to " + fs::read_symlink(target, ignored).string();
      if (error == std::errc::no_such_file_or_directory) return Fail(detail, leads + ", which does not exist");
      return Fail(detail, leads + ", which cannot be followed (" + error.message() + ")");
    }
    target = resolved;
  }
  const std::string file = target.string();

  std::string old;
  mode_t mode = 0644;
  struct stat st {};
  if (::stat(file.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return Fail(detail, file + " is " + FileKindText(st.st_mode) + ", not a regular file");
    // A file without any write permission is the user's word that it is not to be changed,
    // whoever runs the program; the rename below would otherwise replace it regardless.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(file.c_str(), W_OK) != 0)
      return Fail(detail, ErrnoText(file, EACCES));
    mode = st.st_mode & 07777;
    const TUserFile current = OpenRegularFile(file, O_RDONLY);
    if (!current.Ok()) return Fail(detail, file + ": " + current.Reason());
    if (const int e = ReadToEnd(current.Fd.Get(), &old); e != 0) return Fail(detail, ErrnoText(file, e));
  } else if (errno != ENOENT) {
    return Fail(detail, ErrnoText(file, errno));
  } else {
    old = newFileText;
  }
  std::string why;
  const std::optional<std::string> text = WithValues(old, values, &why);
  if (!text) return Fail(detail, why);

  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  fs::create_directories(dir, error);
  if (error) return Fail(detail, dir.string() + ": " + std::strerror(error.value()));
  RemoveLeftTemporaries(dir, target.filename().string());

  std::string temp = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return Fail(detail, ErrnoText(dir.string(), errno));
  // Locked until renamed, so that another save does not take it for one left by a killed save.
  ::flock(fd, LOCK_EX);
  auto abandon = [&](int e) {
    ::close(fd);
    ::unlink(temp.c_str());
    return Fail(detail, ErrnoText(file, e));
  };
  if (::fchmod(fd, mode) != 0) return abandon(errno);
  if (!WriteAll(fd, *text)) return abandon(errno ? errno : EIO);
  if (::fsync(fd) != 0) return abandon(errno);
  if (::rename(temp.c_str(), file.c_str()) != 0) return abandon(errno);
  // Written and synced: what close could still report has been reported by fsync.
  ::close(fd);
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
