#pragma once
// Desktop services for the benchmark programs: status lines are dropped, message boxes are
// written to standard error (a benchmark that meets one has gone wrong) and counted.

#include <string>

#include "desktop_services.h"
#include "non_copyable.h"

namespace marlix::bench {

class QuietDesktop : public DesktopServices, test::NonCopyable {
 public:
  QuietDesktop() { InstallDesktop(this); }
  ~QuietDesktop() override { InstallDesktop(nullptr); }

  int MessageBox(WindowHandle owner, const std::string& text, const std::string& caption,
                 unsigned style) override;
  void ShowStatus(const std::string&, int) override {}

  int Messages() const { return messages_; }

 private:
  int messages_ = 0;
};

}  // namespace marlix::bench
