#include "line_sender.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <span>

namespace marlix {

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool TLineSender::Add(std::string_view bytes) {
  if (file_ && Active()) return false;
  if (!Active()) Reset();
  bytes_.append(bytes);
  return true;
}

bool TLineSender::SendFrom(UniqueFd fd, std::optional<uint64_t> size, std::string name, const TSendOptions& options) {
  if (Active()) return false;
  Reset();
  fd_ = std::move(fd);
  file_ = true;
  size_ = size;
  name_ = std::move(name);
  options_ = options;
  return true;
}

void TLineSender::Reset() {
  bytes_.clear();
  sent_ = 0;
  done_ = 0;
  fd_.Reset();
  file_ = false;
  size_.reset();
  name_.clear();
  options_ = {};
  afterCr_ = false;
  waits_ = TSendWait::None;
  delaying_ = false;
  failure_.clear();
  started_ = false;
}

std::optional<uint64_t> TLineSender::Total() const {
  if (!file_) return bytes_.size();
  if (size_) return std::max(*size_, Sent());
  return std::nullopt;
}

bool TLineSender::Fail(std::string why) {
  failure_ = std::move(why);
  Cancel();
  return false;
}

bool TLineSender::Refill() {
  // What went is let go first, so that the sender never holds more than a window and a piece.
  done_ += sent_;
  bytes_.erase(0, sent_);
  sent_ = 0;
  const size_t had = bytes_.size();
  bytes_.resize(had + kPiece);
  const ssize_t n = read(fd_.Get(), bytes_.data() + had, kPiece);
  const int error = errno;
  bytes_.resize(had + (n > 0 ? static_cast<size_t>(n) : 0));
  if (n > 0) return true;
  if (n == 0) {
    fd_.Reset();  // the end of the file
    return true;
  }
  if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR) return true;
  failure_ = "cannot read " + name_ + ": " + std::strerror(error);
  return false;
}

std::string TLineSender::Converted(size_t n, bool& afterCr) const {
  const std::string_view raw = std::string_view(bytes_).substr(sent_, n);
  if (!options_.LfToCr) return std::string(raw);
  std::string out;
  out.reserve(raw.size());
  for (const char c : raw) {
    const bool pairLf = c == '\n' && afterCr;
    afterCr = c == '\r';
    if (pairLf) continue;
    out.push_back(c == '\n' ? '\r' : c);
  }
  return out;
}

size_t TLineSender::PacedChunk(bool& lineEnd) const {
  const std::string_view left = std::string_view(bytes_).substr(sent_);
  const size_t most = options_.CharDelayMs > 0 ? 1 : std::min(left.size(), kWindow);
  lineEnd = true;
  for (size_t i = 0; i < most; ++i) {
    const char c = left[i];
    if (c == '\n') return i + 1;
    if (c != '\r') continue;
    // A CR ends a line unless the LF of its pair follows; LF to CR sends the pair as that CR,
    // so the LF goes with it. A CR at the end of what a FIFO gave so far is taken as an end.
    if (i + 1 == left.size() || left[i + 1] != '\n') return i + 1;
    if (options_.LfToCr) return i + 2;
  }
  lineEnd = false;
  return most;
}

bool TLineSender::Feed(TBoardLine& line) {
  const bool paced = file_ && (options_.CharDelayMs > 0 || options_.LineDelayMs > 0);
  bool readTried = false;  // a read since the last write; a FIFO that gave nothing is not asked again
  if (!started_) {
    startTick_ = line.Clock().Now();
    started_ = true;
  }
  while (Active()) {
    if (file_ && fd_.Valid() && !readTried && bytes_.size() - sent_ < (paced ? 2 : kWindow)) {
      if (!Refill()) return Fail(failure_);
      readTried = true;
      continue;
    }
    if (sent_ == bytes_.size()) {
      waits_ = TSendWait::Source;
      return true;
    }
    if (delaying_) {
      if (due_ > clock_()) {
        waits_ = TSendWait::Delay;
        return true;
      }
      delaying_ = false;
    }
    TCommOutState before;
    if (!line.OutState(before)) return Fail("the line is not open");
    // A paced send writes the next only once the line has taken the last.
    const size_t waiting = before.Waiting;
    const size_t room = paced ? (waiting == 0 ? kWindow : 0) : kWindow - std::min(kWindow, waiting);
    if (room == 0) {
      waits_ = TSendWait::Line;
      return true;
    }
    bool lineEnd = false;
    const size_t n = paced ? PacedChunk(lineEnd) : std::min(room, bytes_.size() - sent_);
    bool afterCr = afterCr_;
    const std::string out = Converted(n, afterCr);
    if (!out.empty() && line.Write(std::span(reinterpret_cast<const uint8_t*>(out.data()), out.size())) < 0) {
      TCommOutState after;
      if (line.OutState(after) && after.Refused != before.Refused) {
        waits_ = TSendWait::Line;
        return true;
      }
      return Fail(line.ReadyFd() < 0 ? "the line is not open" : "the line failed");
    }
    sent_ += n;
    afterCr_ = afterCr;
    readTried = false;
    if (onSent_ && !out.empty()) onSent_(out);
    if (paced && !out.empty()) {
      const int64_t ms = int64_t{options_.CharDelayMs} + (lineEnd ? int64_t{options_.LineDelayMs} : 0);
      if (ms > 0) {
        due_ = clock_() + ms;
        delaying_ = true;
      }
    }
  }
  waits_ = TSendWait::None;
  return true;
}

void TLineSender::Cancel() {
  bytes_.resize(sent_);
  fd_.Reset();
  delaying_ = false;
  waits_ = TSendWait::None;
}

}  // namespace marlix
