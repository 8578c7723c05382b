#pragma once
// The configuration table: MRLXDEV.INI read once into slots of keys and values.

#include <array>
#include <cstdint>
#include <string>

namespace marlix {

/** The box text of a configuration file that cannot be read. */
inline constexpr char kIniUnreadableText[] = "Unable to open .INI file";

/** One key and its value, as fixed texts of 29 and 59 characters. */
struct TIniEntry {
  std::array<char, 30> Key{};
  std::array<char, 60> Value{};
};

/**
 * The loaded file. Lines are "key=value"; ';' and '[' lines are skipped; the value is the
 * first word after the '='. A lookup of a key that the file does not hold answers "BadValue".
 *
 * What the fixed slots cannot hold is dropped, never overrun: key lines after the 39th are
 * ignored, a longer key or value is cut to 29 or 59 characters. A key line that gives no key
 * (only '=') or no value is skipped.
 */
class TIniTable {
 public:
  static constexpr int kSlots = 40;
  static constexpr int kMaxEntries = kSlots - 1;  // the slot after the last entry holds the sentinel
  static constexpr int kMaxLine = 99;

  /** Loads the named file. When it cannot be opened, the user is told ("Unable to open .INI
      file", no owner window) and the table stays empty. */
  explicit TIniTable(const std::string& fileName);
  /** Loads from text already in memory (no message on any content). */
  static TIniTable FromText(const std::string& text);

  /** The value of the first entry with exactly this key, or "BadValue". */
  const char* Lookup(const std::string& key) const;

  int16_t Count() const { return Count_; }

 private:
  TIniTable() = default;
  void Load(const std::string& text);

  std::array<TIniEntry, kSlots> Entries{};
  int16_t Count_ = 0;
};

}  // namespace marlix
