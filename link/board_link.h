#pragma once
// The serial link that the whole program shares: the port id and receive buffer, opening
// and closing the port from the configuration, the timed waits on which every exchange with
// the board is paced, the drain, and the handshake that starts a resident program.
//
// Everything the program ever sends to the board:
//   "R"                    first byte of every handshake; Exit of every instrument
//   "P", then the digit    the handshake, 3 ticks apart ('1' scope, '2' spectrum, '3' generator, '8' memory test)
//   "R", "\r\n", "R", "H", record lines, "L", record lines, "G"      a download
//   one typed character    the console
//   "P" + 20 hex digits    oscilloscope and spectrum analyzer command lines
//   "P" + 16 hex digits    function generator command lines

#include <array>
#include <cstdint>

#include "board_line.h"
#include "desktop_services.h"
#include "tick_clock.h"

namespace marlix {

class TIniTable;
struct TLineDefaults;

/** Id of the open serial device; -1 until it is opened, negative whenever none is open. */
extern int16_t CommId;
/** The receive buffer: every read puts up to kRxReadMax bytes at its start. */
extern std::array<uint8_t, 4096> RxBuffer;
constexpr int kRxReadMax = 4000;

constexpr uint16_t kInQueueSize = 4096;
constexpr uint16_t kOutQueueSize = 128;

/** The box text of a board that does not answer its handshake or a download's start. */
inline constexpr char kNotRespondingText[] = "Marlix not responding.\n\rCheck serial connection.";
/** The box text of a port that cannot be opened or set up. */
inline constexpr char kPortSetUpErrorText[] = "Error setting up COM port";

/** What OpenBoardPort did: whether the port is open, and what failed, in words, when anything
    did ("SIM: BaudRate=-5 is negative", "tcp:lab:2000: not found: ... connection refused",
    "CommPort is missing from FILE"); a port that opened but refused a setting is Open with a
    Failure. */
struct TPortOpened {
  bool Open = false;
  std::string Failure;
  bool Ok() const { return Open && Failure.empty(); }
};

/**
 * Opens the device named by CommPort and configures it from BaudRate, BitsPerWord, Parity
 * and NumberStopBits, discarding received NUL bytes. On failure the user sees "Error setting
 * up COM port" (owned by owner); CommId keeps what the open returned. The status line tells
 * the port and its settings, or why it did not open. A port that opened but refused a setting
 * stays open with the settings it had, and its line is used and watched like any open line:
 * "Connected: NAME 9600 8N1, the settings it had (refused: WHAT)". The device's by-id link, by
 * which an unplugged adapter is found again, is looked for in byIdDir. What the configuration
 * could not hold as written (TPortRequest::Notices) follows the status text after a comma.
 *
 * A device path (an absolute one, not a pseudo-terminal's own /dev/pts/N) that is not there or
 * that another program holds is waited for like a lost line (NoteBoardLineWaiting): after the
 * message, the status line says "Waiting for NAME (not found)" or "Waiting for NAME (in use by
 * another program)", and ReopenBoardLine tries it again with the same request.
 */
TPortOpened OpenBoardPort(const TPortRequest& request, WindowHandle owner, const std::string& byIdDir = kByIdDirectory);
/** OpenBoardPort with the request of the configuration table. A table without CommPort opens
    nothing: "Not connected: CommPort is missing from FILE" and the same box. */
TPortOpened OpenBoardPort(const TIniTable& table, WindowHandle owner, const std::string& byIdDir = kByIdDirectory);
/**
 * OpenBoardPort in two halves, for a caller that opens the device itself, without waiting on it
 * (TCommOpening): BeginBoardPort notes the request (the line is closed and known by its name
 * from then on), and OpenedBoardPort takes what the open of the request's CommPort gave, an id
 * or a negative kIe code with its reason, and does all that OpenBoardPort does after its open.
 */
void BeginBoardPort(const TPortRequest& request, const std::string& byIdDir = kByIdDirectory);
TPortOpened OpenedBoardPort(int16_t id, const std::string& detail, WindowHandle owner);
/** The status line of a configuration without CommPort: "Not connected: CommPort is missing
    from FILE" (without the file for a table made from text). */
std::string PortMissingText(const TIniTable& table);
/** The request that the configuration's CommPort, BaudRate, BitsPerWord, Parity and
    NumberStopBits make ("BadValue" for a key the table does not hold). */
TPortRequest PortRequestOf(const TIniTable& table);
/** The request of settings chosen as numbers. */
TPortRequest PortRequestOf(const TLineDefaults& values);
/**
 * One more attempt at the port that OpenBoardPort waits for, with its request and no message
 * box: true once it is open ("Connected: ..." on the status line, as OpenBoardPort says it);
 * while it fails the line stays waiting, and the status line follows the reason when it
 * changes. ReopenBoardLine calls it for a waiting line.
 */
bool RetryBoardPort();
/** Releases the port; CommId becomes -1. */
void CloseBoardPort();

/** Waits on the clock until the (n + 1)-th tick boundary after the call; returns at once for
    n < 0. */
void WaitTicksOn(TickClock& clock, int16_t n);
/** WaitTicksOn the program's clock, Ticks(). */
void WaitTicks(int16_t n);
/** One read into RxBuffer whose bytes are thrown away; clears the error state when nothing came. */
void DrainComm();
/**
 * Wakes the monitor with "R" and starts the resident program of the digit. Returns 0, or -1
 * after telling the user "Marlix not responding." when nothing came back within 5 ticks.
 */
int16_t SelectBoardProgram(WindowHandle owner, char digit, int16_t id);

/** The leading decimal number of a configuration value (blanks skipped, optional sign), 0 when
    there is none; saturates instead of overflowing. */
long ConfigNumber(const char* text);

}  // namespace marlix
