#pragma once
// Writing the line's settings back into the configuration file, as its defaults for the next
// start, without touching anything else in the file.

#include <span>
#include <string>
#include <string_view>

#include "port_request.h"

namespace marlix {

/**
 * Writes CommPort, BaudRate, BitsPerWord, Parity, NumberStopBits and FlowControl into the
 * configuration file at path; FlowControl=none only over a FlowControl entry the file has, since
 * a file without one means none already. The file is cut into lines and keys as the
 * configuration table reads it (ScanIniText): of each key the first entry that the table holds
 * gets the new value in place of its old one (a comment after the value stays); a key it does
 * not hold is added as "Key=Value" with the file's own line ending (CR LF or LF) after the last
 * line the table reads, or, where the table has no room left, in front of the entries that the
 * added keys push out of it. The new text is read back through the table before it is written:
 * the keys written must read as saved and every other key as it did, else nothing is written.
 * Every other byte stays as it was. The new file is written beside the old one, synced and
 * renamed over it, so the file is
 * always either the old one or the new one; its permissions are kept, a missing file is made,
 * with its directories, from newFileText with the values put in as into a file of that text
 * (so a whole configuration with its comments can be made at once), and temporary files of
 * earlier saves that were killed are removed.
 *
 * Returns false, and why in *detail (may be null), when a value is one the table cannot read
 * back (a port name that is empty, holds a blank, a tab, ';' or '[' (but for the '[' of
 * tcp:[ADDRESS]:PORT) or is longer than 255 characters; a setting out of range), when the table
 * would not read the values as saved ("the configuration reads only its first 39 key lines, and
 * CommPort would not be among them"), when path is a symbolic link that leads nowhere ("PATH is
 * a symbolic link to TARGET, which does not exist") or is no regular file ("PATH is a FIFO, not a
 * regular file"), when the file has no write permission, or when reading, writing or renaming
 * fails ("PATH: Permission denied"). The file is unchanged then.
 */
bool SaveLineDefaults(const std::string& path, const TPortRequest& values, std::string* detail,
                      std::string_view newFileText = {});

/** A key of the configuration and the value to write for it. */
struct TIniValue {
  std::string Key;
  std::string Value;
  bool OnlyOverEntry = false;  // written over an entry the table holds, never added
};

/**
 * Writes the values into the configuration file at path as SaveLineDefaults writes its five:
 * the first entry of each key that the table holds gets the new value, a key the file lacks is
 * added, the new text is read back through the table (the keys as saved, every other key as it
 * was) before anything is written, every other byte stays, and the file is replaced whole or not
 * at all (a missing file made from newFileText); it refuses what SaveLineDefaults refuses of
 * the file. The caller gives
 * values the table reads back as they are (no blank, tab, ';' or '[' in them, at most
 * TIniTable's length); a key that is empty or holds '=', ';', '[' or a blank, or a value that is
 * empty or holds a line end, is refused. False with why in *detail, the file unchanged.
 */
bool SaveIniValues(const std::string& path, std::span<const TIniValue> values, std::string* detail,
                   std::string_view newFileText = {});

}  // namespace marlix
