#pragma once
// Writing the line's settings back into the configuration file, as its defaults for the next
// start, without touching anything else in the file.

#include <span>
#include <string>

#include "port_request.h"

namespace marlix {

/**
 * Writes CommPort, BaudRate, BitsPerWord, Parity and NumberStopBits into the configuration file
 * at path. Of each key the first line that the configuration table reads gets the new value in
 * place of its old one (a comment after the value stays); a key the file does not hold is added
 * as "Key=Value" after its last complete line, with the file's own line ending (CR LF or LF).
 * Every other byte stays as it was. The new file is written beside the old one, synced and
 * renamed over it, so the file is always either the old one or the new one; its permissions are
 * kept, and a missing file is made, with its directories.
 *
 * Returns false, and why in *detail (may be null), when a value is one the table cannot read
 * back (a port name that is empty, holds a blank, a tab, ';' or '[' (but for
 * the '[' of tcp:[ADDRESS]:PORT) or is longer than 255 characters; a setting out of range), when the file has no write permission, or when reading,
 * writing or renaming fails ("PATH: Permission denied"). The file is unchanged then.
 */
bool SaveLineDefaults(const std::string& path, const TPortRequest& values, std::string* detail);

/** A key of the configuration and the value to write for it. */
struct TIniValue {
  std::string Key;
  std::string Value;
};

/**
 * Writes the values into the configuration file at path as SaveLineDefaults writes its five:
 * the first line of each key that the table reads gets the new value, a key the file lacks is
 * added, every other byte stays, and the file is replaced whole or not at all. The caller gives
 * values the table reads back as they are (no blank, tab, ';' or '[' in them, at most
 * TIniTable's length); a key that is empty or holds '=', ';', '[' or a blank, or a value that is
 * empty or holds a line end, is refused. False with why in *detail, the file unchanged.
 */
bool SaveIniValues(const std::string& path, std::span<const TIniValue> values, std::string* detail);

}  // namespace marlix
