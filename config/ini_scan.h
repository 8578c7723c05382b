#pragma once
// How the bytes of a configuration file fall into lines, keys and values: the one reading that
// the configuration table loads by and that saving into the file finds its keys by, so that
// what is saved is what the next start reads.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace marlix {

/** One line that a read of the file takes, with where it and its value stand in the bytes. */
struct TIniLine {
  enum class TKind {
    Skipped,  // empty, a comment (';') or a section header ('[')
    NoKey,    // made of '=' only
    NoValue,  // no '=', or nothing after it but blanks, tabs, ';' and '['
    Entry,    // a key and its value
  };
  TKind Kind = TKind::Skipped;
  size_t Begin = 0;       // the offset of the line's first byte in the file
  std::string Key;        // Entry: as written, not cut to a slot's size
  std::string Value;      // Entry: as read, not cut to a slot's size
  size_t ValueBegin = 0;  // Entry: the value's bytes in the file, any carriage return
  size_t ValueEnd = 0;    //   among them included
  bool ValueCutByLine = false;  // Entry: the line's length limit ended the value
};

/** The lines of a file as a read takes them, in order. */
struct TIniScan {
  std::vector<TIniLine> Lines;
  size_t TextBegin = 0;  // the offset of the first byte after a byte-order mark
  size_t ReadEnd = 0;    // the offset where a read goes on after the last line it took: a line
                         // put there is read next, what stands there and after it is not
};

/**
 * Reads the bytes as the configuration table does. Carriage returns are dropped wherever they
 * stand and a Ctrl-Z ends the text; a UTF-8 byte-order mark at its start is passed over. A line
 * is read up to its line feed or up to TIniTable::kMaxLine characters (a CommPort line up to
 * kMaxPortLine), the rest of a longer one being read as the next line; a last line without a
 * line feed (or ended by Ctrl-Z) is not taken unless it reaches that length. A line is cut into
 * its key (the first run that is not '=', leading '=' passed over) and value (after that '=',
 * blanks, tabs, ';' and '[' passed over, up to the next of them; the '[' of "tcp:[" or "rfc2217:["
 * belongs to the value).
 */
TIniScan ScanIniText(std::string_view bytes);

/** Where the '[' of a board server's IPv6 address stands in a value that starts with one: 4 in
    "tcp:[::1]:2000", 8 in "rfc2217:[::1]:2000"; std::string_view::npos in any other value. That
    '[' belongs to the value; any other ends it. */
size_t ValueBracketAt(std::string_view value);

}  // namespace marlix
