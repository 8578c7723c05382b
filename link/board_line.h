#pragma once
// The state of the board's line while the program runs: open, lost (the adapter was unplugged,
// the board's server went away) or closed, with what is needed to open it again as configured.
// The toolkit-free half of riding out an unplugged adapter; the shell asks CheckBoardLine on its
// timer and calls ReopenBoardLine once a second while the line is lost and looked for again.

#include <cstdint>
#include <functional>
#include <string>

#include "comm.h"

namespace marlix {

enum class TLineState { Closed, Open, Lost };

/** Where a device's links by serial number are, which let an unplugged adapter be found again. */
inline constexpr char kByIdDirectory[] = "/dev/serial/by-id";

/** What OpenBoardPort is asked to open: the port's name and its four settings as configuration
    values, decimal texts that are converted as the configuration's are. */
struct TPortRequest {
  std::string CommPort;
  std::string BaudRate;
  std::string BitsPerWord;
  std::string Parity;
  std::string NumberStopBits;
  std::string Notices;  // what the configuration could not hold, told after the status text
};

struct TLineStatus {
  TLineState State = TLineState::Closed;
  std::string Port;        // the configured name, as the status line shows it, open or not
  TCommSettings Settings;  // the configured settings, applied again at every reopen
  std::string Reason;      // why the line was lost ("the line hung up")
  std::string ByIdLink;    // the /dev/serial/by-id/ link that led to the device, or empty
  uint32_t Losses = 0;     // how often the line has been lost since the program started
  bool Retrying = false;   // the lost line is looked for again (see ReopenBoardLine)
  bool Waiting = false;    // not open since it was named: missing or held by another program
};

/** The line as it is now. */
const TLineStatus& BoardLine();

/** OpenBoardPort is about to open the port configured under this name: the line is closed and
    is known by the name from now on, whether it opens or not. */
void NoteBoardLineConfigured(const std::string& port);
/** OpenBoardPort has opened and configured the port of the line's name: the line is open with
    these settings. Its by-id link, if any, is looked for in byIdDir. */
void NoteBoardLineOpen(const TCommSettings& settings, const std::string& byIdDir = kByIdDirectory);
/** CloseBoardPort has released the port: nothing is reopened any more; the name stays. */
void NoteBoardLineClosed();

/** OpenBoardPort is about to open the port of the request: as NoteBoardLineConfigured, and the
    request is kept for the attempts at a port it waits for. */
void NoteBoardLineRequested(const TPortRequest& request, const std::string& byIdDir = kByIdDirectory);
/** The request OpenBoardPort was last given, and where it looks for by-id links. */
const TPortRequest& BoardLineRequest();
const std::string& BoardLineByIdDir();

/**
 * The port of the line's name could not be opened because it is not there or another program
 * holds it: the line is treated as lost (Retrying, Waiting) and ReopenBoardLine tries it again.
 * The status line says "Waiting for NAME (REASON)", again only when the reason has changed.
 */
void NoteBoardLineWaiting(const std::string& reason);

/**
 * Called just before a lost line's device is closed (the shell stops watching its descriptor
 * there); empty for none.
 */
void SetBoardLineLostHandler(std::function<void()> handler);

/**
 * The open line has gone: tells the handler, closes the device at once, sets CommId to -1 and
 * says "Connection lost: NAME (REASON), waiting for it to return" on the status line. A
 * pseudo-terminal named by its own path (/dev/pts/N) is not looked for again, since its number
 * goes to whatever terminal is opened next: Retrying is false and the status line says
 * "Connection lost: NAME (REASON), not reopened: ..." instead. Does nothing unless the line is
 * open.
 */
void LoseBoardLine(const std::string& reason);

/** Loses the open line if its device reports a hang-up; true while the line is open. */
bool CheckBoardLine();

/**
 * One attempt to open a lost line again, with the configured settings. A device that has a
 * by-id link is opened through that link alone (its serial number), never by a name that
 * another adapter may have been given since; a configured symbolic link is followed again once
 * it has been made anew, while a link left pointing at the pseudo-terminal that went away is
 * not; any other device path, SIM and tcp: are opened by the configured name. True when it is
 * open again ("Connected: NAME 9600 8N1" on the status line); false while the device is not
 * back, silently, or once on the status line when what the name leads to is refused (another
 * session's terminal). Never attempts anything unless Retrying. A port waited for (Waiting) is
 * tried as OpenBoardPort tries it, with the request it was given (RetryBoardPort).
 */
bool ReopenBoardLine();

/**
 * The end of an attempt at a lost line that its caller made by the configured name without
 * waiting on it (TCommOpening of a tcp: port): takes the id that the open gave, or the negative
 * kIe code and its reason, as ReopenBoardLine takes its own open's. True when the line is open
 * again. An id that comes when the line is no longer looked for by name (closed, or named anew)
 * is closed again.
 */
bool ReopenedBoardLine(int16_t id, const std::string& detail);

/** "Connection lost: NAME (REASON)" while the line is lost, "Waiting for NAME (REASON)" while
    the port is waited for, otherwise empty. */
std::string LostLineText();

/**
 * The link in dir that leads to the same device as path (both followed to their ends), or
 * empty when there is none or either cannot be followed.
 */
std::string FindByIdLink(const std::string& path, const std::string& dir = kByIdDirectory);

}  // namespace marlix
