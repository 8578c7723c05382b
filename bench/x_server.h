#pragma once
// A real X server of a benchmark's own, for programs measured the way users see them: a window
// on a display, drawn by an X server whose work counts too.

#include <string>
#include <vector>

#include "child_process.h"
#include "non_copyable.h"

namespace marlix::bench {

/**
 * Xvfb on a free display number (the server picks it and says which), stopped on destruction.
 * Display() is ":N", or empty when the server did not start within the bound.
 */
class XServer : test::NonCopyable {
 public:
  explicit XServer(const std::string& program);

  const std::string& Display() const { return display_; }
  /** The environment entries that put a Qt program of ours on this display. */
  std::vector<std::string> QtEnv() const { return {"DISPLAY=" + display_, "QT_QPA_PLATFORM=xcb"}; }
  ChildProcess& Process() { return server_; }
  double CpuSeconds() const { return server_.CpuSeconds(); }

 private:
  ChildProcess server_;
  std::string display_;
};

}  // namespace marlix::bench
