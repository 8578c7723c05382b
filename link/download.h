#pragma once
// Loading an object file into the board in two passes: the high byte of every 16-bit word
// ("H"), then the low byte ("L"), each pass a stream of re-encoded records with word counts,
// word addresses and a new checksum; "G" then starts the loaded program.

#include <array>
#include <cstdint>
#include <cstdio>

#include "desktop_services.h"
#include "tick_clock.h"

namespace marlix {

/** The buffer in which each output record line is built, terminator included. */
extern std::array<char, 120> RecordLine;

/** Appends the two upper-case hex digits of the low 8 bits of value to RecordLine. */
void AppendHexByte(uint16_t value);

/** What the user watches while a download runs; every call comes between two records. */
class DownloadProgress {
 public:
  virtual ~DownloadProgress() = default;
  /** The file has been checked; records is the number each pass sends. */
  virtual void Begin(int records) = 0;
  /** A pass begins: 'H' or 'L'. */
  virtual void Pass(char letter) = 0;
  /** sent records of the current pass have gone out. */
  virtual void Sent(int sent) = 0;
  /** True once the user asked to stop; checked after each record. */
  virtual bool Cancelled() = 0;
  /** The download has ended, successfully or not. */
  virtual void End() = 0;
  /** The clock the download's waits sleep on, asked before each wait; the program's own unless
      the progress keeps something alive while they last. */
  virtual TickClock& Clock() { return Ticks(); }
};

/**
 * Downloads the open file (read from its current position, which must be its start) to the
 * device id and starts it. The file is read up to its end record and checked first, within the
 * bounds of ReadObjectFile: a malformed file is refused with a "File Error" message that names
 * the line, and one of more than kMaxRecords records with "Error #1 in .OBJ format", before
 * anything is sent. Returns 0 when both passes ended with their end record and "G" was sent, -1
 * after the user has been told why not (a refused file, no answer, a lost line, cancelled).
 * A download that the progress cancelled ends after the record on its way: what the board has
 * sent since the wake-up is drained and "R" returns the board to its monitor.
 * Blocks until done; the waits between records sleep on the tick clock. The progress, when
 * given, is told how far it got.
 */
int16_t DownloadObjectFile(WindowHandle owner, std::FILE* file, int16_t id, DownloadProgress* progress = nullptr);

/**
 * Reads and checks the open file as DownloadObjectFile does before it sends anything; true for a
 * file it would send, false after the same "File Error" message it would show. Leaves the file
 * where the reading stopped. For a caller that must know before it sets up the line.
 */
bool CheckObjectFile(WindowHandle owner, std::FILE* file);

}  // namespace marlix
