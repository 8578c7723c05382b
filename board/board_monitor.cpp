/*
 * Runs the board as a state machine on caller-supplied time: host bytes are dispatched by mode to
 * the monitor, the loader or the running program, and replies leave through a paced transmitter
 * into a buffer the caller collects. Time moves only in AdvanceTo, which merges departing bytes
 * and scheduled events in time order. Receive and SetLineSettings call it first, so earlier work
 * finishes before new input counts. A program's request to exit is only recorded, then acted on
 * after its call returns.
 */
#include "board_monitor.h"

#include <utility>

#include "resident_programs.h"

namespace marlix::board {

TBoardMonitor::TBoardMonitor(const LineSettings& settings, ProgramFactory factory)
    : factory_(factory ? std::move(factory) : ProgramFactory(MakeResidentProgram)), tx_(settings) {}

TBoardMonitor::~TBoardMonitor() = default;

void TBoardMonitor::Receive(std::string_view bytes, BoardTime now) {
  AdvanceTo(now);
  // No time passes inside this loop. For "P5ab" with a program 5, the start digit is still waiting
  // when "a" and "b" arrive, so both are held.
  for (const char c : bytes) HandleByte(static_cast<unsigned char>(c));
}

void TBoardMonitor::AdvanceTo(BoardTime now) {
  if (now < now_) now = now_;
  // Both due times are read again on each round because a fired event can queue output, schedule
  // timers or clear them.
  for (;;) {
    const std::optional<BoardTime> txDue = tx_.NextDue();
    const std::optional<BoardTime> eventDue =
        events_.empty() ? std::nullopt : std::optional(events_.begin()->first);
    // A byte that leaves at the same instant as a timer fires leaves first, so that what the
    // timer sends queues behind it.
    if (txDue && *txDue <= now && (!eventDue || *txDue <= *eventDue)) {
      now_ = *txDue;
      tx_.Release(now_, wire_);
    } else if (eventDue && *eventDue <= now) {
      // The clock stops at the event's own time, not the caller's. A 10 ms timer that rearms
      // itself therefore fires at 10, 20 and 30 when the caller jumps from 0 to 30.
      now_ = *eventDue;
      const Event event = events_.begin()->second;
      // Erased before firing, from a copy, since Fire may end the program and clear the whole map.
      events_.erase(events_.begin());
      Fire(event);
    } else {
      break;
    }
  }
  now_ = now;
}

std::optional<BoardTime> TBoardMonitor::NextEventTime() const {
  std::optional<BoardTime> next = tx_.NextDue();
  if (!events_.empty() && (!next || events_.begin()->first < *next)) next = events_.begin()->first;
  return next;
}

std::string TBoardMonitor::TakeWire() { return std::exchange(wire_, std::string()); }

bool TBoardMonitor::SetLineSettings(const LineSettings& settings, BoardTime now) {
  if (!settings.Valid()) return false;
  AdvanceTo(now);
  tx_.SetSettings(settings);
  return true;
}

void TBoardMonitor::Send(std::string_view bytes) {
  if (mode_ == Mode::kProgram && !exitRequested_) Transmit(bytes);
}

void TBoardMonitor::ScheduleAfter(BoardTime delay, int timerId) {
  if (mode_ != Mode::kProgram || exitRequested_) return;
  if (delay < BoardTime::zero()) delay = BoardTime::zero();
  events_.emplace(now_ + delay, Event{EventKind::kProgramTimer, timerId});
}

void TBoardMonitor::ReturnToMonitor() {
  // The program is still executing its own method here, so destroying it must wait for
  // FinishProgramIfAsked.
  if (mode_ == Mode::kProgram) exitRequested_ = true;
}

void TBoardMonitor::Transmit(std::string_view bytes) { tx_.Queue(bytes, now_); }

void TBoardMonitor::HandleByte(unsigned char byte) {
  // Tested ahead of the mode, so an "R" is never held for a program or passed to the loader.
  if (byte == 'R') {
    Reset();
    return;
  }
  switch (mode_) {
    case Mode::kMonitor:
      MonitorByte(byte);
      break;
    case Mode::kStarting:
      if (held_.size() < kHeldMax) held_.push_back(static_cast<char>(byte));
      break;
    case Mode::kProgram:
      program_->Receive(*this, byte);
      FinishProgramIfAsked();
      break;
    case Mode::kLoading:
      LoadingByte(byte);
      break;
  }
}

void TBoardMonitor::LoadingByte(unsigned char byte) {
  if (loader_.BetweenRecords() && (byte == 'H' || byte == 'L' || byte == 'G')) {
    // The mode changes before the call because MonitorByte sets it back to loading for "H" and
    // "L"; after "G" the board stays in the monitor.
    mode_ = Mode::kMonitor;
    afterP_ = false;
    afterCr_ = false;
    MonitorByte(byte);
    return;
  }
  if (loader_.Take(byte)) return;
  // The end record's line end: an LF that completes its CR belongs to the record, too.
  mode_ = Mode::kMonitor;
  afterP_ = false;
  afterCr_ = byte == '\r';
}

void TBoardMonitor::MonitorByte(unsigned char byte) {
  // Both flags last for one byte: in "Px5" the "x" clears the first, so "5" is merely echoed.
  const bool afterP = std::exchange(afterP_, false);
  const bool afterCr = std::exchange(afterCr_, false);
  if (afterP && byte >= '0' && byte <= '9') {
    if (auto program = factory_(static_cast<char>(byte))) {
      StartProgram(static_cast<char>(byte), std::move(program));
      return;
    }
  }
  switch (byte) {
    case '\r':
      Transmit("\r\n");
      Transmit(kMonitorPrompt);
      afterCr_ = true;
      break;
    case '\n':
      if (afterCr) break;  // the second half of a CR LF already answered
      Transmit("\r\n");
      Transmit(kMonitorPrompt);
      break;
    case 'P':
      Transmit("P");
      afterP_ = true;
      break;
    case 'H':
    case 'L':
      Transmit(byte == 'H' ? "H" : "L");
      loader_.BeginPass(static_cast<char>(byte));
      mode_ = Mode::kLoading;
      break;
    case 'G':
      Transmit("G\r\n");
      Transmit(loader_.Report());
      Transmit("\r\n");
      Transmit(kMonitorPrompt);
      break;
    default: {
      const char c = static_cast<char>(byte);
      Transmit(std::string_view(&c, 1));
      break;
    }
  }
}

void TBoardMonitor::Reset() {
  // A program that is stopped sends nothing more; the monitor's own echoes still go out.
  if (mode_ == Mode::kStarting || mode_ == Mode::kProgram) tx_.DiscardPending();
  loader_.Abort();
  // Clearing the events also cancels a start digit that has not gone out yet.
  EndProgram();
  afterP_ = false;
  afterCr_ = false;
  Transmit("R\r\n");
  Transmit(kMonitorPrompt);
}

void TBoardMonitor::StartProgram(char digit, std::unique_ptr<BoardProgram> program) {
  mode_ = Mode::kStarting;
  digit_ = digit;
  program_ = std::move(program);
  held_.clear();
  events_.emplace(now_ + kTick, Event{EventKind::kStartDigit, 0});
}

void TBoardMonitor::Fire(const Event& event) {
  switch (event.kind) {
    case EventKind::kStartDigit: {
      if (mode_ != Mode::kStarting) return;
      Transmit(std::string_view(&digit_, 1));
      mode_ = Mode::kProgram;
      program_->Start(*this);
      FinishProgramIfAsked();
      // Moved to a local because EndProgram clears held_ during the replay. If Start already ended
      // the program, nothing is left to replay.
      const std::string held = std::exchange(held_, std::string());
      for (const char c : held) {
        if (mode_ != Mode::kProgram) break;
        program_->Receive(*this, static_cast<unsigned char>(c));
        FinishProgramIfAsked();
      }
      break;
    }
    case EventKind::kProgramTimer:
      if (mode_ != Mode::kProgram) return;
      program_->OnTimer(*this, event.timerId);
      FinishProgramIfAsked();
      break;
  }
}

void TBoardMonitor::FinishProgramIfAsked() {
  if (!exitRequested_) return;
  // Leaves the transmit queue alone, so the program's last output precedes the prompt.
  EndProgram();
  Transmit(kMonitorPrompt);
}

void TBoardMonitor::EndProgram() {
  program_.reset();
  events_.clear();
  held_.clear();
  exitRequested_ = false;
  mode_ = Mode::kMonitor;
}

}  // namespace marlix::board
