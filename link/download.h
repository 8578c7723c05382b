#pragma once
// Loading an object file into the board in two passes: the high byte of every 16-bit word
// ("H"), then the low byte ("L"), each pass a stream of re-encoded records with word counts,
// word addresses and a new checksum; "G" then starts the loaded program. The download itself is
// an operation of the line, TBoardLine::DownloadObjectFile.

#include <cstdint>
#include <cstdio>

#include "board_line.h"
#include "desktop_services.h"
#include "tick_clock.h"

namespace marlix {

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
  /** The clock the download's waits sleep on, asked before each wait; none for the line's own,
      which a progress that keeps something alive while they last (its window's events)
      replaces. */
  virtual TickClock* Clock() { return nullptr; }
};

/**
 * Reads and checks the open file as DownloadObjectFile does before it sends anything; true for a
 * file it would send, false after the same "File Error" message it would show. Leaves the file
 * where the reading stopped. For a caller that must know before it sets up the line.
 */
bool CheckObjectFile(WindowHandle owner, std::FILE* file);

}  // namespace marlix
