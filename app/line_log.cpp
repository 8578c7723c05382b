/*
 * Feeds the session log from a read tap: the raw form takes the bytes, otherwise a mark wins over
 * a byte count, and a read with neither mark nor reader is skipped.
 */
#include "line_log.h"

namespace marlix {

TLineLog::TLineLog(TBoardLine& line, TSessionLog& log) : line_(line) {
  line.SetReadTap([&log](const TLineTraffic& traffic) {
    if (!log.IsOpen()) return;
    if (log.Form() == TLogForm::Raw) {
      log.Arrived(traffic.Bytes);
    } else if (!traffic.Mark.empty()) {
      log.MarkTraffic(traffic.Reader, traffic.Mark);
    } else if (!traffic.Reader.empty()) {
      log.Traffic(traffic.Reader, traffic.Bytes.size());
    }
  });
}

TLineLog::~TLineLog() { line_.SetReadTap(nullptr); }

}  // namespace marlix
