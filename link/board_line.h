#pragma once
// The board's line: the device it is open on, its receive buffer, the settings in force, what
// the status line says about it, and every operation on it. The window makes one and hands it
// by reference to the console, the loader, the instruments and the Port dialog, as marlix-load
// makes its own; lines side by side share nothing.

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "comm.h"
#include "desktop_services.h"
#include "port_request.h"
#include "record_line.h"
#include "tick_clock.h"

namespace marlix {

class DownloadProgress;
class TIniTable;

enum class TLineState { Closed, Open, Lost };

/** What TBoardLine::BeginBreak did. */
enum class TBreakBegun : uint8_t {
  Refused,  // no device is open, or it cannot send a break
  On,       // the line is in the break state until EndBreak
  Sent,     // the device sent a whole break, blocking while it lasted
};

/** Where a device's links by serial number are, which let an unplugged adapter be found again. */
inline constexpr char kByIdDirectory[] = "/dev/serial/by-id";

/** The state of a line: open, lost (the adapter was unplugged, the board's server went away)
    or closed, with what is needed to open it again as configured. */
struct TLineStatus {
  TLineState State = TLineState::Closed;
  std::string Port;        // the configured name, as the status line shows it, open or not
  TCommSettings Settings;  // the configured settings, applied again at every reopen
  std::string Reason;      // why the line was lost ("the line hung up")
  std::string ByIdLink;    // the /dev/serial/by-id/ link that led to the device, or empty
  uint32_t Losses = 0;     // how often the line has been lost since it was made
  bool Retrying = false;   // the lost line is looked for again (see ReopenBoardLine)
  bool Waiting = false;    // not open since it was named: missing or held by another program
  bool Disconnected = false;  // closed by Disconnect, to be opened again by Reconnect
  uint32_t Disconnects = 0;   // how often the line has been disconnected since it was made
};

/** What OpenBoardPort did: whether the port is open, and what failed, in words, when anything
    did ("SIM: BaudRate=-5 is negative", "tcp:lab:2000: not found: ... connection refused",
    "CommPort is missing from FILE"); a port that opened but refused a setting is Open with a
    Failure. True as a condition when the line is open with the settings asked for. */
struct TPortOpened {
  bool Open = false;
  std::string Failure;
  bool Ok() const { return Open && Failure.empty(); }
  explicit operator bool() const { return Ok(); }
};

/** What a watch of the line (TBoardLine::SetReadTap) is told of its reads, in the order they
    are made. */
struct TLineTraffic {
  std::span<const uint8_t> Bytes;  // the bytes of one read as they came, NUL bytes included; empty for a mark
  std::string_view Reader;         // who read them (TLineReader): empty for the console
  std::string_view Mark;           // set by MarkTraffic: what the reader's bytes since its last mark were
};
using TLineTap = std::function<void(const TLineTraffic&)>;

/** What one read of the line brought. */
struct TLineRead {
  int Count = 0;        // bytes read; 0 or less when nothing came
  int Arrived = 0;      // bytes that came from the line, the dropped NUL bytes included
  uint16_t Errors = 0;  // the kCe bits that the read left, when nothing came
  std::span<const uint8_t> Bytes;  // the bytes read, in the line's receive buffer until its next read
};

/**
 * One serial line to a board. It owns the table its device is opened in (TCommDevices), the
 * device id CommId (-1 until the line is opened, negative whenever no device is open), the
 * receive buffer RxBuffer (every read puts up to kRxReadMax bytes at its start), the record line
 * a download builds its records in, the settings in force and the status the status line tells.
 * Its waits (the handshake's, a download's) sleep on the tick clock it is made with, which the
 * owner keeps alive as long as the line: the program's real clock, a test's virtual one.
 * Destroying the line closes its device. Not copyable; everything runs on one thread.
 *
 * A lost line (an unplugged adapter, a board server that went away) is let go at once and looked
 * for again: the shell asks CheckBoardLine on its timer and calls ReopenBoardLine once a second
 * while the line is lost and Retrying.
 */
class TBoardLine {
 public:
  explicit TBoardLine(TickClock& clock);
  ~TBoardLine();
  TBoardLine(const TBoardLine&) = delete;
  TBoardLine& operator=(const TBoardLine&) = delete;

  /** The table the line opens its devices in; the built-in emulator registers itself here. */
  TCommDevices& Devices() { return devices_; }
  /** The tick clock the line's waits sleep on. */
  TickClock& Clock() const { return clock_; }
  /** Waits on the line's clock until the (n + 1)-th tick boundary after the call (WaitTicksOn);
      returns at once for n < 0. */
  void WaitTicks(int16_t n);

  // Opening and closing.

  /**
   * Opens the device named by the request and configures it with its settings, discarding
   * received NUL bytes. Ok when the line is open with the settings asked for; otherwise the
   * user has been told "Error setting up COM port" (owned by owner), with why on the status line
   * (StatusText) and what failed in the result's Failure. A port that opened but refused a setting stays open with the settings it had,
   * and is used and watched like any open line: "Connected: NAME 9600 8N1, the settings it had
   * (refused: WHAT)". The device's by-id link, by which an unplugged adapter is found again, is
   * looked for in byIdDir. What the configuration could not hold as written
   * (TPortRequest::Notices) follows the status text after a comma.
   *
   * A device path (an absolute one, not a pseudo-terminal's own /dev/pts/N) that is not there or
   * that another program holds is waited for like a lost line (NoteWaiting): after the message,
   * the status line says "Waiting for NAME (not found)" or "Waiting for NAME (in use by another
   * program)", and ReopenBoardLine tries it again with the same request.
   */
  TPortOpened OpenBoardPort(const TPortRequest& request, WindowHandle owner,
                            const std::string& byIdDir = kByIdDirectory);
  /** OpenBoardPort with the request of the configuration table. A table without CommPort opens
      nothing: "Not connected: CommPort is missing from FILE" and the same box. */
  TPortOpened OpenBoardPort(const TIniTable& table, WindowHandle owner, const std::string& byIdDir = kByIdDirectory);
  /**
   * OpenBoardPort in two halves, for a caller that opens the device itself, without waiting on
   * it (a TCommOpening in Devices()): BeginBoardPort notes the request (the line is closed and
   * known by its name from then on), and OpenedBoardPort takes what the open of the request's
   * CommPort gave, an id or a negative kComm code with its reason, and does all that
   * OpenBoardPort does after its open.
   */
  void BeginBoardPort(const TPortRequest& request, const std::string& byIdDir = kByIdDirectory);
  TPortOpened OpenedBoardPort(int16_t id, const std::string& detail, WindowHandle owner);
  /**
   * One more attempt at the port that OpenBoardPort waits for, with its request and no message
   * box: true once it is open ("Connected: ..." on the status line, as OpenBoardPort says it);
   * while it fails the line stays waiting, and the status line follows the reason when it
   * changes. ReopenBoardLine calls it for a waiting line.
   */
  bool RetryBoardPort();
  /**
   * Changes the flow control of the line in force, keeping its port and its other settings. An
   * open line's device is set at once, with what waits to be sent kept and nothing read lost,
   * and the status line says "Connected: NAME 9600 8N1 XON/XOFF"; a line that is closed, lost or
   * waited for gets it when it is opened again. 0, or the negative kComm code of a device that
   * refused it (the line keeps the flow control it had), with why in *detail (may be null).
   */
  int SetFlowControl(TFlowControl flow, std::string* detail = nullptr);
  /** Releases the device; CommId becomes -1 and nothing is reopened any more; the name stays. */
  void CloseBoardPort();
  /**
   * The user lets the line go, so that another program can open the device: the descriptor is
   * closed, and with it go its lock and the tty's exclusive mode; a lost line or a port waited
   * for is no longer looked for (Retrying is false). The line is Closed and Disconnected, the
   * status line says "Disconnected: NAME", and the settings in force (an open line's as its
   * device has them, a lost one's as they would be applied again) are kept in Request() for
   * Reconnect. Whoever watches the descriptor stops before. False, doing nothing, while no port
   * is named.
   */
  bool Disconnect();
  /** Opens the port again after Disconnect, as OpenBoardPort opens Request(): the same
      messages, a port that is missing or held waited for. */
  TPortOpened Reconnect(WindowHandle owner);
  /** No port is named (no configuration could be read): the line is closed under no name and
      the status line says text. */
  void NotConfigured(const std::string& text);
  /** Puts a device of the caller's behind the line in place of the one it had (a test's
      scripted device); its id, or kCommNoSlot. The status stays as it is. */
  int16_t Attach(std::unique_ptr<CommDevice> device);

  // What the line is.

  const TLineStatus& Status() const { return status_; }
  /** What the line last said on the status line: "Connected: NAME 9600 8N1", "Waiting for NAME
      (not found)", "Not connected: NAME (REASON)", "Connection lost: ...". */
  const std::string& StatusText() const { return statusText_; }
  /** The request OpenBoardPort was last given. */
  const TPortRequest& Request() const { return request_; }
  /** The port and settings as they are now: an open line's as its device has them, a lost
      line's as they are applied again, one that is closed or waited for as asked for; the name
      empty while none is configured. */
  TPortRequest CurrentRequest() const;
  /** True while a device is open behind the line. */
  bool IsOpen() const;
  /** The device id: 0 or more while open, negative otherwise. */
  int16_t Id() const;
  /** The settings the open device has now; false when none is open. */
  bool CurrentSettings(TCommSettings& settings) const;
  /** The descriptor to watch for readable bytes and for room to write, or -1. */
  int ReadyFd() const;
  /** "Connection lost: NAME (REASON)" while the line is lost, "Waiting for NAME (REASON)" while
      the port is waited for, otherwise empty. */
  std::string LostLineText() const;

  // Modem lines and break.

  /** How long SendBreak holds the line in the break state, in milliseconds. */
  static constexpr int kBreakMs = 250;
  /** Why the line has no modem lines now, in words for a tool tip: the device's reason ("a
      pseudo-terminal has no modem lines"), "not connected" while no device is open; empty
      when it has them. */
  std::string ModemMissing() const;
  /** The modem lines now, as kModem bits, or -1 where there are none or they cannot be read. */
  int ModemLines();
  /** Raises (on) or drops DTR or RTS; true when the device did it. What is set this way is set
      again whenever the same port is opened again (Reconnect, a lost line found again), since a
      tty raises both at every open. */
  bool SetDtr(bool on);
  bool SetRts(bool on);
  /** Holds the line in the break state for ms milliseconds (blocking that long); true when the
      device did it. */
  bool SendBreak(int ms = kBreakMs);
  /**
   * Begins a break without waiting: the device's break state is set (On), for the caller to end
   * with EndBreak once kBreakMs have passed; a device that cannot leave the break to its caller
   * is given a whole break of kBreakMs, blocking that long (Sent). On while a break is on
   * already, doing nothing more. Closing the device, in any way, ends a break that is on.
   */
  TBreakBegun BeginBreak();
  /** Ends the break BeginBreak began; false, doing nothing, when none is on (the device was
      closed meanwhile, which ended it), or when the device failed to end it. */
  bool EndBreak();
  bool BreakOn() const { return breakOn_; }

  // Reading and writing.

  /**
   * One read without waiting of up to kRxReadMax bytes into RxBuffer, ended with a NUL byte. A
   * read that brings nothing (0 or a negative count) is followed by a read-and-clear of the
   * device's error state, whose bits are returned; the bytes of a failed read are dropped. A
   * read of NUL bytes only brings nothing, yet Arrived tells that the line is busy. tee, when
   * given, is handed the bytes as they came from the device, NUL bytes included. Reads nothing
   * while no device is open.
   */
  TLineRead Read(const CommReadTee& tee = {});
  /** Hands every read's bytes as they came from the device, by whichever reader and with its
      name, to tap, and every MarkTraffic; empty for none. For watching a line that others read
      (the session log, a test). */
  void SetReadTap(TLineTap tap) { tap_ = std::move(tap); }
  /** Who reads the line now, as the tap is told: empty for the console (see TLineReader). */
  const std::string& Reader() const { return reader_; }
  /** Tells the tap that what the reader now named read since its last mark was what ("oscilloscope
      frame"): a watch that sums up a reader's bytes ends its sum there. */
  void MarkTraffic(std::string_view what);
  /** One read whose bytes are thrown away; a hang-up that it finds loses the line. */
  TLineRead DrainComm();
  /** Hands the bytes to the device's outgoing queue without waiting (TCommDevices::WriteComm);
      made whether or not a device is open, when it fails with kCommBadId. */
  int Write(std::span<const uint8_t> bytes);
  int Write(std::string_view text);
  /** Writes and waits until the device has taken the bytes (TCommDevices::WriteCommWait). */
  int WriteWait(std::string_view text, int stallMs = kWriteStallMs);
  /** Hands on what the device takes now of its outgoing queue (TCommDevices::TransmitComm). */
  int Transmit();
  /** The state of the outgoing queue; false when no device is open. */
  bool OutState(TCommOutState& state) const;
  /** What the device has taken and not sent yet (TCommDevices::CommOutputPending): the count,
      or -1 where it cannot tell or no device is open. */
  int OutputPending() const;
  /** The bytes read from the open device since it was opened (TCommDevices::CommBytesRead);
      0 when none is open. */
  uint64_t BytesRead() const;
  /** The bytes waiting to be read now (TCommDevices::CommInQueue); 0 when none is open. */
  uint32_t InQueue() const;
  /** Called after every write that leaves bytes waiting or is refused for want of room (see
      TCommDevices::SetCommOutHandler); false when no device is open. */
  bool SetOutHandler(std::function<void()> handler);
  /** Returns and clears the device's error bits (TCommDevices::GetCommError). */
  int TakeErrors(TCommStatus* status = nullptr);

  // The board's monitor.

  /**
   * Wakes the monitor with "R" and starts the resident program of the digit. Returns 0, or -1
   * after telling the user "Marlix not responding." (owned by owner, which may be none) when
   * nothing came back within 5 ticks.
   */
  int16_t SelectBoardProgram(WindowHandle owner, char digit);
  /**
   * Downloads the open file (read from its current position, which must be its start) and
   * starts it. The file is read up to its end record and checked first, within the bounds of
   * ReadObjectFile: a malformed file is refused with a "File Error" message that names the
   * line, and one of more than kMaxRecords records with "Error #1 in .OBJ format", before
   * anything is sent. Returns 0 when both passes ended with their end record, "G" was sent,
   * every byte has left the machine (WaitCommSent) and the board echoed both passes; -1 after
   * the user has been told why not (a refused file, no answer, a lost line, cancelled);
   * kDownloadNotTaken after the user has been told what showed that the board did not take
   * what was sent. What the board says after "G" is left for the line's next reader. A download that the progress cancelled ends after the record on its way: what
   * the board has sent since the wake-up is drained and "R" returns the board to its monitor.
   * Blocks until done; the waits between records sleep on the progress's clock, or on the
   * line's when the progress gives none. The progress, when given, is told how far it got.
   */
  int16_t DownloadObjectFile(WindowHandle owner, std::FILE* file, DownloadProgress* progress = nullptr);
  /** What DownloadObjectFile returns when everything was sent but the board did not take it:
      it did not echo a pass ('H', 'L') as its monitor does, it answered with something else, or
      bytes never left the machine. The user has been told which. */
  static constexpr int16_t kDownloadNotTaken = -2;
  /** What the line read during the last download, whoever read it, as it came (at most
      kHeardMax bytes from its start). */
  const std::string& Heard() const { return heard_; }
  static constexpr size_t kHeardMax = 64 * 1024;

  // A line that is lost and found again.

  /** Called just before a lost line's device is closed (the shell stops watching its
      descriptor there); empty for none. */
  void SetLostHandler(std::function<void()> handler) { lostHandler_ = std::move(handler); }
  /**
   * The open line has gone: tells the handler, closes the device at once, sets CommId to -1 and
   * says "Connection lost: NAME (REASON), waiting for it to return" on the status line. A
   * pseudo-terminal named by its own path (/dev/pts/N) is not looked for again, since its
   * number goes to whatever terminal is opened next: Retrying is false and the status line says
   * "Connection lost: NAME (REASON), not reopened: ..." instead. Does nothing unless the line is
   * open.
   */
  void LoseBoardLine(const std::string& reason);
  /** Loses the open line if its device reports a hang-up; true while the line is open. */
  bool CheckBoardLine();
  /**
   * One attempt to open a lost line again, with the configured settings. A device that has a
   * by-id link is opened through that link alone (its serial number), never by a name that
   * another adapter may have been given since; a configured symbolic link is followed again
   * once it has been made anew, while a link left pointing at the pseudo-terminal that went
   * away is not; any other device path, SIM, tcp: and rfc2217: are opened by the configured name. True
   * when it is open again ("Connected: NAME 9600 8N1" on the status line); false while the
   * device is not back, silently, or once on the status line when what the name leads to is
   * refused (another session's terminal). Never attempts anything unless Retrying. A port
   * waited for (Waiting) is tried as OpenBoardPort tries it, with the request it was given
   * (RetryBoardPort).
   */
  bool ReopenBoardLine();
  /**
   * The end of an attempt at a lost line that its caller made by the configured name without
   * waiting on it (a TCommOpening of a tcp: port in Devices()): takes the id that the open gave,
   * or the negative kComm code and its reason, as ReopenBoardLine takes its own open's. True
   * when the line is open again. An id that comes when the line is no longer looked for by name
   * (closed, or named anew) is closed again.
   */
  bool ReopenedBoardLine(int16_t id, const std::string& detail);

  // What happened to the line, for those that open it by other means (and for tests).

  /** The port configured under this name is about to be opened: the line is closed and is
      known by the name from now on, whether it opens or not. */
  void NoteConfigured(const std::string& port);
  /** The port of the line's name has been opened and configured: the line is open with these
      settings. Its by-id link, if any, is looked for in byIdDir. */
  void NoteOpen(const TCommSettings& settings, const std::string& byIdDir = kByIdDirectory);
  /** The port has been released: nothing is reopened any more; the name stays. */
  void NoteClosed();
  /** The port of the line's name could not be opened because it is not there or another
      program holds it: the line is treated as lost (Retrying, Waiting) and ReopenBoardLine
      tries it again. The status line says "Waiting for NAME (REASON)", again only when the
      reason has changed. */
  void NoteWaiting(const std::string& reason);

 private:
  // How a lost line is found again.
  enum class TReopenWay {
    ByName,      // the configured name once more: an adapter without a by-id link, SIM, tcp:
    ByIdLink,    // only through the by-id link, which names the adapter by its serial number
    FollowLink,  // the configured symbolic link, once it no longer leads to the pty that went
    Never,       // a pseudo-terminal by its number: whatever has that number now is not ours
  };
  // A symbolic link as it was when the line was opened through it; made anew, it differs.
  struct TLinkMark {
    bool Valid = false;
    uint64_t Device = 0;
    uint64_t Inode = 0;
    int64_t ChangedSec = 0;
    int64_t ChangedNsec = 0;
    std::string Target;
    bool operator==(const TLinkMark&) const = default;
  };
  static TLinkMark MarkOf(const std::string& path);

  /** Says text on the status line, as the line's status. */
  void Say(const std::string& text);
  void SayWithNotices(const TPortRequest& request, const std::string& text);
  int16_t Handshake(WindowHandle owner, char digit);
  int16_t Download(WindowHandle owner, std::FILE* file, DownloadProgress* progress);
  int16_t Taken(WindowHandle owner);
  std::string SetUpOpenedPort(const TPortRequest& request, WindowHandle owner, bool tell);
  bool AdoptReopened(int16_t id, const std::string& detail, const TLinkMark& mark);
  int16_t OpenConfigured(const std::string& name, std::string* detail);
  std::string WaitingText() const;
  void ShowRefusal(const std::string& refusal);
  bool SetOutput(uint8_t line, bool on);
  void ApplyOutputs();
  /** Closes the device of CommId (a bad id does nothing), ending a break that is on first. */
  void CloseDevice();

  TickClock& clock_;
  TCommDevices devices_;
  int16_t CommId = -1;
  std::array<uint8_t, 4096> RxBuffer{};
  TRecordLine RecordLine;

  TLineStatus status_;
  std::string statusText_;
  TPortRequest request_;       // what OpenBoardPort was last asked to open
  std::string byIdDir_ = kByIdDirectory;
  std::function<void()> lostHandler_;
  TLineTap tap_;
  std::string reader_;         // who reads the line now; empty for the console
  std::string heard_;          // what a download heard, whoever read it
  bool hearing_ = false;       // a download runs: every read goes into heard_ too
  friend class TLineReader;
  TReopenWay reopenWay_ = TReopenWay::ByName;
  TLinkMark linkMark_;         // the configured symbolic link as the line was opened through it
  std::string refusalShown_;   // the refusal of a reopen last told on the status line
  uint8_t outputsSet_ = 0;     // the modem outputs (kModemDtr, kModemRts) the user has set
  uint8_t outputsOn_ = 0;      // which of them are to be on
  bool breakOn_ = false;       // BeginBreak set the device's break state, EndBreak has not ended it
};

/**
 * Names the reader of a line for the reads made while it lives ("oscilloscope", "download"),
 * so that a watch of the line tells them from the console's; the name before comes back at its
 * end. The line must outlive it.
 */
class TLineReader {
 public:
  TLineReader(TBoardLine& line, std::string name) : line_(line), before_(std::exchange(line.reader_, std::move(name))) {}
  ~TLineReader() { line_.reader_ = std::move(before_); }
  TLineReader(const TLineReader&) = delete;
  TLineReader& operator=(const TLineReader&) = delete;

 private:
  TBoardLine& line_;
  std::string before_;
};

/**
 * The link in dir that leads to the same device as path (both followed to their ends), or
 * empty when there is none or either cannot be followed.
 */
std::string FindByIdLink(const std::string& path, const std::string& dir = kByIdDirectory);

/** The status line of a configuration without CommPort: "Not connected: CommPort is missing
    from FILE" (without the file for a table made from text). */
std::string PortMissingText(const TIniTable& table);

}  // namespace marlix
