#pragma once
// The configuration table: MRLXDEV.INI read once into slots of keys and values.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace marlix {

/** The box text of a configuration file that cannot be read. */
inline constexpr char kIniUnreadableText[] = "Unable to open .INI file";

/** What Lookup answers for a key that the file does not hold. Never shown to the user: a
    caller that would show it shows NotSetText instead. */
inline constexpr char kBadValue[] = "BadValue";

/** One key and its value, as fixed texts: a key of 29 characters, a value of 59 (CommPort's
    of 255, since a device's /dev/serial/by-id/ link is commonly 60 to 90 characters long). */
struct TIniEntry {
  std::array<char, 30> Key{};
  std::array<char, 256> Value{};
};

/**
 * The loaded file. Lines are "key=value"; ';' and '[' lines are skipped; the value is the
 * first word after the '='. A lookup of a key that the file does not hold answers "BadValue".
 * A UTF-8 byte-order mark at the start of the file is passed over. A '[' right after "tcp:" or
 * "rfc2217:" at the start of a value belongs to it: an IPv6 board server is written
 * tcp:[::1]:2000 or rfc2217:[::1]:2000.
 *
 * A line is read up to 99 characters, a CommPort line up to 299; what follows is read as the
 * next line. What the fixed slots cannot hold is dropped, never overrun: key lines after the
 * 39th are ignored, a longer key or value is cut to 29 or 59 characters (CommPort's to 255).
 * Every such loss is named in Notices(). A key line that gives no key (only '=') or no value
 * is skipped.
 */
class TIniTable {
 public:
  static constexpr int kSlots = 40;
  static constexpr int kMaxEntries = kSlots - 1;  // the slot after the last entry holds the sentinel
  static constexpr int kMaxLine = 99;
  static constexpr int kMaxPortLine = 299;
  static constexpr int kMaxKey = 29;
  static constexpr int kMaxValue = 59;
  static constexpr int kMaxPortValue = 255;

  /** Whether a file that is not there at all is told like one that cannot be read. */
  enum class TMissing { Told, Quiet };

  /** Loads the named file. When it cannot be opened (or is not a regular file, which could
      never be read to its end), the user is told ("Unable to open .INI file", no owner
      window), the table stays empty and OpenError() says why. With TMissing::Quiet a file that
      does not exist is not told (its caller offers to make one); Missing() says so. */
  explicit TIniTable(const std::string& fileName, TMissing missing = TMissing::Told);
  /** Loads from text already in memory (no message on any content). */
  static TIniTable FromText(const std::string& text);

  /** The value of the first entry with exactly this key, or "BadValue". */
  const char* Lookup(const std::string& key) const;
  /** What to tell the user of a key that Lookup answers with "BadValue": "App3FILE is not set
      in FILE" (without the file for a table made from text). */
  std::string NotSetText(const std::string& key) const;

  int16_t Count() const { return Count_; }

  /** The file the table was loaded from; empty for a table made from text. */
  const std::string& FileName() const { return FileName_; }
  /** Why the file could not be opened ("No such file or directory"); empty when it was. */
  const std::string& OpenError() const { return OpenError_; }
  /** True when the file could not be opened because there is none by its name. */
  bool Missing() const { return Missing_; }
  /** What of the file the table could not hold as written, one short text each, in the order
      of the lines: "App3FILE cut to 59 characters", "key lines after the 39th ignored". */
  const std::vector<std::string>& Notices() const { return Notices_; }
  /** The notices for the status line: the first two joined with ", ", then how many more;
      empty when there are none. */
  std::string NoticesText() const;

 private:
  TIniTable() = default;
  void Load(const std::string& text);

  std::array<TIniEntry, kSlots> Entries{};
  int16_t Count_ = 0;
  std::string FileName_;
  std::string OpenError_;
  bool Missing_ = false;
  std::vector<std::string> Notices_;
};

}  // namespace marlix
