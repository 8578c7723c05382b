#include "ini_scan.h"

#include <algorithm>

#include "ini_table.h"

namespace marlix {
namespace {

constexpr char kCtrlZ = 26;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kPortLineStart = "CommPort=";

bool IsValueStop(char c) { return c == ' ' || c == '\t' || c == ';' || c == '['; }

}  // namespace

size_t ValueBracketAt(std::string_view value) {
  for (const std::string_view prefix : {std::string_view("tcp:"), std::string_view("rfc2217:")})
    if (value.starts_with(prefix) && value.substr(prefix.size()).starts_with('[')) return prefix.size();
  return std::string_view::npos;
}

TIniScan ScanIniText(std::string_view bytes) {
  // Text mode of the old runtime: carriage returns vanish wherever they stand and Ctrl-Z ends
  // the file. Each character read keeps its offset in the bytes; the entry past the last one
  // is where the text ends.
  std::string text;
  std::vector<size_t> at;
  text.reserve(bytes.size());
  at.reserve(bytes.size() + 1);
  size_t end = 0;
  for (; end < bytes.size() && bytes[end] != kCtrlZ; ++end) {
    if (bytes[end] == '\r') continue;
    text += bytes[end];
    at.push_back(end);
  }
  at.push_back(end);

  TIniScan scan;
  size_t pos = 0;
  // An editor may have put a UTF-8 byte-order mark in front of the first key.
  if (text.starts_with(kByteOrderMark)) pos = kByteOrderMark.size();
  scan.TextBegin = at[pos];
  scan.ReadEnd = at[pos];
  for (;;) {
    // A read that meets the end of the text before a line feed yields nothing, so an
    // unterminated last line is dropped; a line cut at its limit goes on as the next line. A
    // CommPort line may be longer, so that a device's by-id path fits whole.
    size_t keyStart = pos;
    while (keyStart < text.size() && text[keyStart] == '=') ++keyStart;
    const bool portLine = text.compare(keyStart, kPortLineStart.size(), kPortLineStart) == 0;
    const size_t limit = static_cast<size_t>(portLine ? TIniTable::kMaxPortLine : TIniTable::kMaxLine);
    const size_t lineEnd = text.find('\n', pos);
    const size_t available = (lineEnd == std::string::npos ? text.size() : lineEnd) - pos;
    const bool lineCut = available > limit;
    const size_t lineStart = pos;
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
    scan.ReadEnd = at[pos];

    TIniLine& taken = scan.Lines.emplace_back();
    taken.Begin = at[lineStart];
    if (line.empty() || line[0] == ';' || line[0] == '[') continue;
    const size_t k = line.find_first_not_of('=');
    if (k == std::string_view::npos) {
      taken.Kind = TIniLine::TKind::NoKey;
      continue;
    }
    const size_t keyEnd = std::min(line.find('=', k), line.size());
    taken.Kind = TIniLine::TKind::NoValue;
    if (keyEnd >= line.size()) continue;
    size_t v = keyEnd + 1;
    while (v < line.size() && IsValueStop(line[v])) ++v;
    // The '[' of "tcp:[::1]:2000" opens an IPv6 address; it does not end the value.
    const size_t bracket = ValueBracketAt(line.substr(v));
    size_t vEnd = v;
    while (vEnd < line.size() && (!IsValueStop(line[vEnd]) || vEnd - v == bracket)) ++vEnd;
    if (vEnd == v) continue;
    taken.Kind = TIniLine::TKind::Entry;
    taken.Key = std::string(line.substr(k, keyEnd - k));
    taken.Value = std::string(line.substr(v, vEnd - v));
    taken.ValueBegin = at[lineStart + v];
    taken.ValueEnd = at[lineStart + vEnd - 1] + 1;
    taken.ValueCutByLine = lineCut && vEnd == line.size() && !IsValueStop(text[pos]);
  }
  return scan;
}

}  // namespace marlix
