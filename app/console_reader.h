#pragma once
// The console's read of the serial line: one non-blocking read of the line, handed to the
// console model. Toolkit-free; the Qt shell calls it when the line has bytes to read.

#include <cstdint>

#include "board_line.h"
#include "console_model.h"
#include "exit_drain.h"
#include "session_log.h"

namespace marlix {

/** The bytes a tty's input buffer holds; what comes beyond them before a read may be lost. */
inline constexpr uint32_t kTtyInputBuffer = 4096;

/**
 * How long the console may leave the line unread after a read that brought bytes, in
 * milliseconds: frameMs (what is read more often is shown no sooner), or less where the line,
 * at its settings, fills half of a tty's input buffer sooner (about 22 ms at 921600 baud, 8N1).
 * frameMs for settings without a rate.
 */
int ReadPauseMs(const TLineSettings& settings, int frameMs);
/**
 * ReadPauseMs after a read that brought arrived bytes: 0 when they are more than half as much
 * again as the line carries at its settings in that pause, since the line is then faster than
 * its settings (a pseudo-terminal, a board server, an adapter that ignores the rate) and a pause
 * would only hold it back; otherwise the pause.
 */
int ReadPauseMs(const TLineSettings& settings, int frameMs, size_t arrived);

/**
 * One read of the line (TBoardLine::Read, up to kRxReadMax bytes), given to the console's
 * receive step. A read that brings nothing (0 or a negative count) is followed by a
 * read-and-clear of the device's error state, whose bits are returned; the bytes of a failed
 * read are dropped. A read of NUL bytes only brings nothing for the console, yet Arrived tells
 * that the line is busy. Does nothing while the line is not open.
 */
TLineRead ReadLineIntoConsole(TBoardLine& line, TConsoleModel& console);
/** The same read, with what the console shows of it in the session log's text form when that
    is open. The raw form is the line's own to feed (TLineLog), with every read's bytes. */
TLineRead ReadLineIntoConsole(TBoardLine& line, TConsoleModel& console, TSessionLog& log);
/** The same read after an instrument's Exit: while the drain is active, the console is given
    only what it lets through (the prompt and what follows), read at the line's tick count; the
    raw log still gets every byte. */
TLineRead ReadLineIntoConsole(TBoardLine& line, TConsoleModel& console, TSessionLog& log, ExitDrain& drain);

}  // namespace marlix
