#include "ini_table.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>

#include "desktop_services.h"

namespace marlix {
namespace {

constexpr char kBadValue[] = "BadValue";

template <size_t N>
void CopyCut(std::array<char, N>& to, std::string_view from) {
  const size_t n = std::min(from.size(), N - 1);
  std::memcpy(to.data(), from.data(), n);
  to[n] = '\0';
}

bool IsValueStop(char c) { return c == ' ' || c == '\t' || c == ';' || c == '['; }

}  // namespace

TIniTable::TIniTable(const std::string& fileName) {
  CopyCut(Entries[0].Value, kBadValue);
  std::ifstream file(fileName, std::ios::binary);
  if (!file) {
    Desktop().MessageBox(nullptr, kIniUnreadableText, "File Error", kMbIconStop);
    return;
  }
  Load(std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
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

  Count_ = 0;
  size_t pos = 0;
  for (;;) {
    // A line is read up to its line feed or up to 99 characters. A read that meets the end
    // of the file before a line feed yields nothing, so an unterminated last line is dropped;
    // a line cut at 99 characters goes on as the next line.
    const size_t lineEnd = text.find('\n', pos);
    const size_t available = (lineEnd == std::string::npos ? text.size() : lineEnd) - pos;
    std::string_view line;
    if (available >= static_cast<size_t>(kMaxLine)) {
      line = std::string_view(text).substr(pos, kMaxLine);
      pos += kMaxLine;
      if (pos < text.size() && text[pos] == '\n' && available == static_cast<size_t>(kMaxLine)) ++pos;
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
    size_t vEnd = v;
    while (vEnd < line.size() && !IsValueStop(line[vEnd])) ++vEnd;
    if (vEnd == v) continue;  // nothing after the '=' but blanks, tabs, ';' and '['
    if (Count_ >= kMaxEntries) continue;  // the table is full; loading goes on

    TIniEntry& entry = Entries[static_cast<size_t>(Count_)];
    CopyCut(entry.Key, key);
    CopyCut(entry.Value, line.substr(v, vEnd - v));
    ++Count_;
  }
  CopyCut(Entries[static_cast<size_t>(Count_)].Key, "");
  CopyCut(Entries[static_cast<size_t>(Count_)].Value, kBadValue);
}

const char* TIniTable::Lookup(const std::string& key) const {
  for (int16_t i = 0; i < Count_; ++i) {
    const TIniEntry& entry = Entries[static_cast<size_t>(i)];
    if (key == entry.Key.data()) return entry.Value.data();
  }
  return Entries[static_cast<size_t>(Count_)].Value.data();
}

}  // namespace marlix
