// The configuration loader on any file content: the table is loaded from the text, then every
// key the program reads is looked up, as are the keys the text itself names.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "board_link.h"
#include "comm.h"
#include "fuzz_check.h"
#include "ini_table.h"

namespace {

using marlix::TIniTable;
using marlix::fuzz::Check;

// What the program asks the table for.
std::vector<std::string> ProgramKeys() {
  std::vector<std::string> keys = {"CommPort", "BaudRate", "BitsPerWord", "Parity", "NumberStopBits",
                                   "Assembler", "Editor",  "Linker",      "Simulator", ""};
  for (int n = 1; n <= 10; ++n) {
    keys.push_back("App" + std::to_string(n) + "TITLE");
    keys.push_back("App" + std::to_string(n) + "FILE");
  }
  return keys;
}

bool IsValueStop(char c) { return c == ' ' || c == '\t' || c == ';' || c == '['; }

// The value looked up for a key: a NUL-terminated text that fits its slot (59 characters,
// CommPort's 255), and either the "not there" answer or one whole word, in which only the '['
// of "tcp:[" or "rfc2217:[" may stand.
std::string CheckedLookup(const TIniTable& table, const std::string& key, bool nulInFile) {
  const char* value = table.Lookup(key);
  Check(value != nullptr, "a lookup returns a text");
  const size_t limit = key == "CommPort" ? TIniTable::kMaxPortValue : TIniTable::kMaxValue;
  const size_t length = strnlen(value, TIniTable::kMaxPortValue + 1);
  Check(length <= limit, "a looked-up value is NUL-terminated within its slot");
  const std::string_view text(value, length);
  if (text != "BadValue") {
    // A NUL byte in the file ends a key or value where it stands, as it would any C text.
    Check(!text.empty() || nulInFile, "a value held is never empty");
    const size_t bracket = text.starts_with("tcp:[") ? 4 : text.starts_with("rfc2217:[") ? 8 : std::string_view::npos;
    for (size_t i = 0; i < text.size(); ++i)
      Check((!IsValueStop(text[i]) || i == bracket) && text[i] != '\n',
            "a value is the first word after the '='");
  }
  return std::string(text);
}

// The keys the text itself names, cut as the loader cuts them.
std::vector<std::string> TextKeys(std::string_view text) {
  std::vector<std::string> keys;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    const size_t k = line.find_first_not_of('=');
    if (k == std::string_view::npos) continue;
    const size_t keyEnd = std::min(line.find('=', k), line.size());
    keys.emplace_back(line.substr(k, std::min<size_t>(keyEnd - k, 29)));
  }
  return keys;
}

// The text as the loader sees it: carriage returns gone, nothing after a Ctrl-Z.
std::string TextMode(std::string_view raw) {
  std::string text;
  for (const char c : raw) {
    if (c == 26) break;
    if (c != '\r') text += c;
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const TIniTable table = TIniTable::FromText(text);
  const bool nul = text.find('\0') != std::string::npos;
  Check(table.Count() >= 0 && table.Count() <= TIniTable::kMaxEntries, "the table holds at most 39 entries");

  std::vector<std::string> keys = ProgramKeys();
  const std::vector<std::string> named = TextKeys(text);
  keys.insert(keys.end(), named.begin(), named.end());

  // Loads that must give the same table: the same text without its carriage returns and its
  // end after a Ctrl-Z, and the text behind a comment line and a section line, which are
  // skipped without taking a slot.
  const std::string loaded = TextMode(text);
  const TIniTable plain = TIniTable::FromText(loaded);
  // A byte-order mark stays in front, where it is passed over.
  const size_t mark = loaded.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  const TIniTable commented = TIniTable::FromText(loaded.substr(0, mark) + ";\r\n[Port]\n" + loaded.substr(mark));
  Check(plain.Count() == table.Count(), "carriage returns and what follows Ctrl-Z do not count");
  Check(commented.Count() == table.Count(), "comment and section lines take no slot");

  // A key the text does not name is not held.
  for (const std::string& key : ProgramKeys())
    if (!key.empty() && loaded.find(key) == std::string::npos)
      Check(CheckedLookup(table, key, nul) == "BadValue", "a key the file does not give is answered \"BadValue\"");

  for (const std::string& key : keys) {
    const std::string value = CheckedLookup(table, key, nul);
    Check(CheckedLookup(plain, key, nul) == value, "carriage returns and what follows Ctrl-Z change no value");
    Check(CheckedLookup(commented, key, nul) == value, "comment and section lines change no value");
    // The port set-up reads numbers from the values: decimal, saturating like strtol (which
    // would also skip white space that no value can start with here but \v, \f, \r, \n).
    if (value.empty() || !std::isspace(static_cast<unsigned char>(value[0])))
      Check(marlix::ConfigNumber(value.c_str()) == std::strtol(value.c_str(), nullptr, 10),
            "configuration numbers read as decimal, saturated");
    (void)marlix::CommDevicePath(value);
  }
  // A plain first line is the first entry: its key gives its value.
  const auto isWord = [](std::string_view part) {
    return std::all_of(part.begin(), part.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
  };
  const size_t equals = text.find('=');
  const size_t lineEnd = text.find('\n');
  if (equals > 0 && equals <= 29 && lineEnd != std::string::npos && lineEnd > equals + 1 && lineEnd - equals <= 60) {
    const std::string key = text.substr(0, equals);
    const std::string value = text.substr(equals + 1, lineEnd - equals - 1);
    if (isWord(key) && isWord(value))
      Check(CheckedLookup(table, key, nul) == value, "the first line's key gives its value");
  }

  // A key line gives a key of at least one character; only a NUL byte can make one that reads
  // as empty.
  if (!nul) Check(CheckedLookup(table, "", nul) == "BadValue", "no entry has an empty key");
  return 0;
}
