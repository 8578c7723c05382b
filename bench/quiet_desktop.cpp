/*
 * Answers each message box with kIdOk at once, so the caller goes on without a user.
 */
#include "quiet_desktop.h"

#include <cstdio>

namespace marlix::bench {

int QuietDesktop::MessageBox(WindowHandle, const std::string& text, const std::string& caption, unsigned) {
  ++messages_;
  std::fprintf(stderr, "message box \"%s\": %s\n", caption.c_str(), text.c_str());
  return kIdOk;
}

}  // namespace marlix::bench
