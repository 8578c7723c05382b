#pragma once
// The console's session log: what the board sent, kept in a file as it comes, beyond the
// console's text limit. Toolkit-free; the window owns one and the console's read feeds it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace marlix {

/** How a session is logged. */
enum class TLogForm {
  Raw,   // every byte exactly as it came from the line, NUL bytes included, nothing added
  Text,  // the console's text, a line at a time, each line stamped with the local time
};

/**
 * A session log on one file, appended to. Every call writes what it is given at once, straight
 * to the file descriptor (no buffer of its own), so that a crash loses nothing already handed in.
 *
 * The raw form takes the bytes of every read as they came (Arrived), whoever read them. The
 * text form takes what the console shows of each read (Received) and what the user types
 * (Typed); every line starts with the local time of its first byte,
 * "2024-05-17T14:03:27.412+02:00", then "> " when the user typed it or two spaces when the board
 * sent it. What other readers of the line read (an instrument, a download) is summed up in a
 * line of its own, stamped with the time of its first byte: "STAMP [oscilloscope frame, 2049
 * bytes]" (Traffic, MarkTraffic). A line break is CR LF, a lone CR or a lone
 * LF, as the console shows them (the CR of a typed Enter and the LF the board answers with make
 * one); a line the other side starts before this one has ended ends it. Bytes are Latin-1 and
 * written as UTF-8, control bytes as the console's control pictures.
 *
 * A write that fails or leaves the file short (disk full, a removed file, an I/O error) closes
 * the log; the failure is kept for TakeFailure and told to the failure sink once.
 */
class TSessionLog {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  using FailureSink = std::function<void()>;

  /** What Open did: Ok, and whether the file already held bytes (they are kept, the log goes
      behind them); otherwise Reason, the system's words for why the file could not be opened. */
  struct TOpened {
    bool Ok = false;
    bool Appended = false;
    std::string Reason;
  };

  explicit TSessionLog(Clock clock = &std::chrono::system_clock::now);
  ~TSessionLog();
  TSessionLog(const TSessionLog&) = delete;
  TSessionLog& operator=(const TSessionLog&) = delete;

  /** Closes any log open, then opens path (made when missing, mode 0666 less the umask) to
      append to in the form. What is not a regular file is refused at once, without waiting
      on it: "a FIFO, not a regular file" (a directory: "Is a directory"). */
  TOpened Open(const std::string& path, TLogForm form);
  /** Stops logging; nothing when no log is open. */
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }
  TLogForm Form() const { return form_; }

  /** Closes the log, as a failed write does, when its file has been removed meanwhile; true
      while the log stays open. For a watch of the file, so that a removal is told while the
      line is quiet too, not only at the next byte. */
  bool CheckFile();

  /** Told once after a write has failed and the log was closed. */
  void OnFailure(FailureSink sink) { failureSink_ = std::move(sink); }
  /** "NAME: REASON" of the write that closed the log, cleared as it is taken; empty if none. */
  std::string TakeFailure();

  /** The bytes of one read as they came from the line (the raw form only). */
  void Arrived(std::span<const uint8_t> bytes);
  /** What the console shows of one read (the text form only). */
  void Received(std::string_view bytes);
  /** A character the user typed, as sent to the board (the text form only). */
  void Typed(uint8_t code);
  /** count bytes that reader (not the console) read from the line (the text form only): summed
      up with what the same reader read before, until its mark, until another reader's bytes or
      the console's text come, or until the log is closed. */
  void Traffic(std::string_view reader, size_t count);
  /** The bytes reader read since its last mark were what: their line is written now. Nothing
      when none are summed up for reader. */
  void MarkTraffic(std::string_view reader, std::string_view what);

  /** The local-time stamp of a line, ISO 8601 with milliseconds and the offset from UTC. */
  static std::string Stamp(std::chrono::system_clock::time_point when);

 private:
  enum class Side { None, Typed, Received };
  void AddText(std::string_view bytes, Side side);
  /** Writes the line of the traffic summed up, as what (its reader when empty). */
  void EndTraffic(std::string_view what = {});
  void Write(std::string_view bytes);
  void Fail(int error);

  Clock clock_;
  FailureSink failureSink_;
  int fd_ = -1;
  std::string path_;
  TLogForm form_ = TLogForm::Raw;
  std::string failure_;
  // The text form's place: whether a line is open, whose it is, and whether the last byte
  // was a CR (so that an LF behind it is the rest of the same break).
  bool inLine_ = false;
  Side lineSide_ = Side::None;
  bool afterCr_ = false;
  std::string out_;  // what one call writes, kept to reuse its storage
  // Another reader's traffic summed up and not yet written: whose, how many bytes, since when.
  std::string trafficReader_;
  uint64_t trafficBytes_ = 0;
  std::chrono::system_clock::time_point trafficSince_;
};

}  // namespace marlix
