#pragma once
// What the main window knows of a running instrument dialog.

namespace marlix {

/**
 * An instrument dialog while it runs: the main window's 100 ms timer calls Poll, which reads
 * and handles what the board sent. The instrument dialogs derive from this.
 */
class TInstrumentPoll {
 public:
  virtual ~TInstrumentPoll() = default;
  virtual void Poll() = 0;
  /** Whether the instrument ended by sending "R": the board's monitor then answers with its
      prompt after what was still on its way. */
  virtual bool EndedByExit() const { return false; }
};

}  // namespace marlix
