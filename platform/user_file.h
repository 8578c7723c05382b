#pragma once
// Opening a file that the user named (a log, an object file, a configuration, a picture to save)
// without ever waiting on it: a FIFO, a device or a socket in its place is refused at once, by
// its kind, instead of holding the window until another program opens its other end.

#include <sys/types.h>

#include <string>

#include "tty_device.h"

namespace marlix {

/** The kind of file a mode says, in words: "a regular file", "a directory", "a FIFO",
    "a character device", "a block device", "a socket", "a symbolic link". */
const char* FileKindText(mode_t mode);

/** What the path (followed through links) is when it is there and not a regular file, else
    nullptr: "a directory", "a FIFO", ... */
const char* NotRegularKind(const std::string& path);

/** A file the user named, opened; or why not. */
struct TUserFile {
  UniqueFd Fd;
  int Error = 0;                     // errno of an open that failed; 0 otherwise
  const char* NotRegular = nullptr;  // what the path is when it is not a regular file
  bool Ok() const { return Fd.Valid(); }
  /** "a FIFO, not a regular file", or the system's words for Error. */
  std::string Reason() const;
};

/**
 * Opens path with the open flags (O_RDONLY, O_WRONLY | O_CREAT | O_APPEND, ...; a created file
 * gets mode less the umask) only when it is a regular file. The type is looked at before the
 * open, since opening a device alone can act on it, and again on the descriptor, since another
 * file may have been put in the name's place meanwhile; the open itself never waits (O_NONBLOCK,
 * cleared again once it is known to be a regular file). The descriptor is closed on exec and
 * never becomes a controlling terminal.
 */
TUserFile OpenRegularFile(const std::string& path, int flags, mode_t mode = 0666);

/** Reads what is left of the descriptor's file onto the end of *text: 0, or the errno of a read
    that failed (what came before it stays in *text). */
int ReadToEnd(int fd, std::string* text);

}  // namespace marlix
