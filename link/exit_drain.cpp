#include "exit_drain.h"

#include <algorithm>
#include <utility>

namespace marlix {

void ExitDrain::Begin(uint32_t now) {
  active_ = true;
  sawPrompt_ = false;
  begun_ = now;
  dropped_ = 0;
  held_.clear();
}

std::string ExitDrain::Pass(std::string_view received, uint32_t now) {
  if (!active_) return std::string(received);
  std::string text = std::exchange(held_, std::string());
  if (static_cast<int32_t>(now - begun_) >= static_cast<int32_t>(kMaxTicks)) {
    // What comes this late is no longer the frame's tail.
    active_ = false;
    text.append(received);
    return text;
  }
  text.append(received);
  const size_t prompt = text.find(kMonitorPromptText);
  if (prompt != std::string::npos) {
    active_ = false;
    sawPrompt_ = true;
    // The line end the monitor sent before the prompt comes with it.
    size_t from = prompt;
    if (from >= 1 && text[from - 1] == '\n') --from;
    if (from >= 1 && text[from - 1] == '\r') --from;
    dropped_ += from;
    return text.substr(from);
  }
  // Keep what may be the prompt's beginning (with its line end) for the next reception.
  size_t keep = 0;
  for (size_t n = std::min(text.size(), kMonitorPromptText.size() - 1); n > 0; --n) {
    if (text.compare(text.size() - n, n, kMonitorPromptText.substr(0, n)) == 0) {
      keep = n;
      break;
    }
  }
  size_t cut = text.size() - keep;
  for (int i = 0; i < 2 && cut > 0 && (text[cut - 1] == '\n' || text[cut - 1] == '\r'); ++i) --cut;
  held_ = text.substr(cut);
  dropped_ += cut;
  if (dropped_ >= kMaxDropped) {
    active_ = false;
    return std::exchange(held_, std::string());
  }
  return {};
}

}  // namespace marlix
