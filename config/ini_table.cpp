#include "ini_table.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>

#include "desktop_services.h"

namespace marlix {
namespace {

template <size_t N>
void CopyCut(std::array<char, N>& to, std::string_view from) {
  const size_t n = std::min(from.size(), N - 1);
  std::memcpy(to.data(), from.data(), n);
  to[n] = '\0';
}

bool IsValueStop(char c) { return c == ' ' || c == '\t' || c == ';' || c == '['; }

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kPortKey = "CommPort";

// What a path is when it is not a regular file, for the reason a load was refused.
std::string KindOf(std::filesystem::file_type type) {
  switch (type) {
    case std::filesystem::file_type::directory: return "a directory";
    case std::filesystem::file_type::fifo: return "a FIFO";
    case std::filesystem::file_type::character: return "a character device";
    case std::filesystem::file_type::block: return "a block device";
    case std::filesystem::file_type::socket: return "a socket";
    default: return "not a file";
  }
}

std::string CutText(std::string_view key, size_t kept) {
  return std::string(key) + " cut to " + std::to_string(kept) + " characters";
}

}  // namespace

TIniTable::TIniTable(const std::string& fileName) : FileName_(fileName) {
  CopyCut(Entries[0].Value, kBadValue);
  // A FIFO or a device would block the reading or never end it: only a regular file is read.
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(fileName, error);
  if (error) {
    OpenError_ = error.message();
  } else if (status.type() != std::filesystem::file_type::regular) {
    OpenError_ = KindOf(status.type()) + ", not a regular file";
  } else {
    errno = 0;
    std::ifstream file(fileName, std::ios::binary);
    if (file) {
      Load(std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
      return;
    }
    OpenError_ = errno != 0 ? std::strerror(errno) : "cannot be read";
  }
  Desktop().MessageBox(nullptr, kIniUnreadableText, "File Error", kMbIconStop);
}

TIniTable TIniTable::FromText(const std::string& text) {
  TIniTable table;
  table.Load(text);
  return table;
}

void TIniTable::Load(const std::string& raw) {
  // Text mode of the old runtime: carriage returns vanish wherever they stand and Ctrl-Z
  // ends the file.
  std::string text;
  text.reserve(raw.size());
  for (char c : raw) {
    if (c == 26) break;
    if (c != '\r') text += c;
  }
  // An editor may have put a UTF-8 byte-order mark in front of the first key.
  if (text.starts_with(kByteOrderMark)) text.erase(0, kByteOrderMark.size());

  Count_ = 0;
  Notices_.clear();
  bool overflowTold = false;
  size_t pos = 0;
  for (;;) {
    // A line is read up to its line feed or up to 99 characters. A read that meets the end
    // of the file before a line feed yields nothing, so an unterminated last line is dropped;
    // a line cut at 99 characters goes on as the next line. A CommPort line may be longer, so
    // that a device's by-id path fits whole.
    size_t keyStart = pos;
    while (keyStart < text.size() && text[keyStart] == '=') ++keyStart;
    const bool portLine = text.compare(keyStart, kPortKey.size() + 1, "CommPort=") == 0;
    const size_t limit = static_cast<size_t>(portLine ? kMaxPortLine : kMaxLine);
    const size_t lineEnd = text.find('\n', pos);
    const size_t available = (lineEnd == std::string::npos ? text.size() : lineEnd) - pos;
    const bool lineCut = available > limit;
    std::string_view line;
    if (available >= limit) {
      line = std::string_view(text).substr(pos, limit);
      pos += limit;
      if (pos < text.size() && text[pos] == '\n' && available == limit) ++pos;
    } else if (lineEnd != std::string::npos) {
      line = std::string_view(text).substr(pos, available);
      pos = lineEnd + 1;
    } else {
      break;
    }

    if (line.empty() || line[0] == ';' || line[0] == '[') continue;

    size_t k = line.find_first_not_of('=');
    if (k == std::string_view::npos) continue;  // only '=': no key
    const size_t keyEnd = std::min(line.find('=', k), line.size());
    const std::string_view key = line.substr(k, keyEnd - k);
    if (keyEnd >= line.size()) continue;  // no '=': no value
    size_t v = keyEnd + 1;
    while (v < line.size() && IsValueStop(line[v])) ++v;
    // The '[' of "tcp:[::1]:2000" opens an IPv6 address; it does not end the value.
    const bool bracketed = line.substr(v).starts_with("tcp:[");
    size_t vEnd = v;
    while (vEnd < line.size() && (!IsValueStop(line[vEnd]) || (bracketed && vEnd == v + 4))) ++vEnd;
    if (vEnd == v) continue;  // nothing after the '=' but blanks, tabs, ';' and '['
    if (Count_ >= kMaxEntries) {
      // The table is full; loading goes on.
      if (!overflowTold) Notices_.push_back("key lines after the " + std::to_string(kMaxEntries) + "th ignored");
      overflowTold = true;
      continue;
    }

    TIniEntry& entry = Entries[static_cast<size_t>(Count_)];
    CopyCut(entry.Key, key);
    const std::string_view storedKey = entry.Key.data();
    if (key.size() > static_cast<size_t>(kMaxKey)) Notices_.push_back("key " + CutText(storedKey, kMaxKey));
    const std::string_view value = line.substr(v, vEnd - v);
    const size_t maxValue = static_cast<size_t>(key == kPortKey ? kMaxPortValue : kMaxValue);
    CopyCut(entry.Value, value.substr(0, maxValue));
    if (value.size() > maxValue)
      Notices_.push_back(CutText(storedKey, maxValue));
    else if (lineCut && vEnd == line.size() && !IsValueStop(text[pos]))
      Notices_.push_back(CutText(storedKey, value.size()));  // the line's limit ended the value
    ++Count_;
  }
  CopyCut(Entries[static_cast<size_t>(Count_)].Key, "");
  CopyCut(Entries[static_cast<size_t>(Count_)].Value, kBadValue);
}

std::string TIniTable::NotSetText(const std::string& key) const {
  return key + " is not set" + (FileName_.empty() ? std::string() : " in " + FileName_);
}

std::string TIniTable::NoticesText() const {
  constexpr size_t kShown = 2;
  std::string text;
  for (size_t i = 0; i < Notices_.size() && i < kShown; ++i) text += (i ? ", " : "") + Notices_[i];
  if (Notices_.size() > kShown) text += " and " + std::to_string(Notices_.size() - kShown) + " more";
  return text;
}

const char* TIniTable::Lookup(const std::string& key) const {
  for (int16_t i = 0; i < Count_; ++i) {
    const TIniEntry& entry = Entries[static_cast<size_t>(i)];
    if (key == entry.Key.data()) return entry.Value.data();
  }
  return Entries[static_cast<size_t>(Count_)].Value.data();
}

}  // namespace marlix
