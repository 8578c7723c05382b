/*
 * Loads a configuration text into a fixed array of slots and answers lookups by walking them in
 * order. Both ways of making a table end in Load(), which takes its lines from ScanIniText() and
 * notes whatever the slots had to cut or leave out. The slot at index Count_ holds kBadValue, so
 * Lookup() has a text to point to even when the table is empty or the key is absent.
 */
#include "ini_table.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "desktop_services.h"
#include "ini_scan.h"
#include "user_file.h"

namespace marlix {
namespace {

template <size_t N>
void CopyCut(std::array<char, N>& to, std::string_view from) {
  // One byte is kept for the terminator: the 30-byte key slot takes 29 characters.
  const size_t n = std::min(from.size(), N - 1);
  std::memcpy(to.data(), from.data(), n);
  to[n] = '\0';
}

constexpr std::string_view kPortKey = "CommPort";

std::string CutText(std::string_view key, size_t kept) {
  return std::string(key) + " cut to " + std::to_string(kept) + " characters";
}

}  // namespace

TIniTable::TIniTable(const std::string& fileName, TMissing missing) : FileName_(fileName) {
  // Set before any reading, because the failure paths below leave without Load() and Lookup() must
  // still find its sentinel in slot 0.
  CopyCut(Entries[0].Value, kBadValue);
  // A FIFO or a device would block the reading or never end it: only a regular file is read,
  // and the open itself never waits.
  const TUserFile file = OpenRegularFile(fileName, O_RDONLY);
  std::string text;
  int readError = 0;
  if (file.Ok() && (readError = ReadToEnd(file.Fd.Get(), &text)) == 0) {
    Load(text);
    return;
  }
  OpenError_ = file.Ok() ? std::strerror(readError) : file.Reason();
  // Only a failed open can mean a missing file; a file that opened but could not be read is told
  // even with Quiet.
  Missing_ = !file.Ok() && file.Error == ENOENT;
  if (Missing_ && missing == TMissing::Quiet) return;
  Desktop().MessageBox(nullptr, kIniUnreadableText, "File Error", kMbIconStop);
}

TIniTable TIniTable::FromText(const std::string& text) {
  TIniTable table;
  table.Load(text);
  return table;
}

void TIniTable::Load(const std::string& raw) {
  Count_ = 0;
  Notices_.clear();
  bool overflowTold = false;
  for (const TIniLine& line : ScanIniText(raw).Lines) {
    if (line.Kind != TIniLine::TKind::Entry) continue;
    // Stopping at 39 entries leaves index 39, the last of the 40 slots, for the sentinel.
    if (Count_ >= kMaxEntries) {
      // The table is full; loading goes on.
      if (!overflowTold) Notices_.push_back("key lines after the " + std::to_string(kMaxEntries) + "th ignored");
      overflowTold = true;
      continue;
    }
    TIniEntry& entry = Entries[static_cast<size_t>(Count_)];
    CopyCut(entry.Key, line.Key);
    // Taken after the cut, so the notices name the key in the form that Lookup() matches.
    const std::string_view storedKey = entry.Key.data();
    if (line.Key.size() > static_cast<size_t>(kMaxKey)) Notices_.push_back("key " + CutText(storedKey, kMaxKey));
    const std::string_view value = line.Value;
    const size_t maxValue = static_cast<size_t>(line.Key == kPortKey ? kMaxPortValue : kMaxValue);
    CopyCut(entry.Value, value.substr(0, maxValue));
    // At most one notice per value, the slot's limit first. A 49-character key and its '=' leave
    // 49 characters of a 99-character line, so a longer value there is reported as cut to 49,
    // though the slot would hold 59.
    if (value.size() > maxValue)
      Notices_.push_back(CutText(storedKey, maxValue));
    else if (line.ValueCutByLine)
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
  // Five notices give the first two and " and 3 more".
  if (Notices_.size() > kShown) text += " and " + std::to_string(Notices_.size() - kShown) + " more";
  return text;
}

const char* TIniTable::Lookup(const std::string& key) const {
  for (int16_t i = 0; i < Count_; ++i) {
    const TIniEntry& entry = Entries[static_cast<size_t>(i)];
    // The stored key is the cut one, so asking for a key of more than 29 characters in full finds
    // nothing.
    if (key == entry.Key.data()) return entry.Value.data();
  }
  // The pointer leads into this table's own slots and must not be used after the table is gone.
  return Entries[static_cast<size_t>(Count_)].Value.data();
}

}  // namespace marlix
