#include "tool_line.h"

#include <fcntl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "board_line.h"
#include "board_link.h"
#include "ini_location.h"
#include "user_file.h"

namespace marlix {
namespace {

constexpr double kMaxWaitSeconds = 86400;

/** A decimal number of seconds ("5", "0.5", "2.25"), from 0 to kMaxWaitSeconds; none otherwise. */
std::optional<double> SecondsOf(const std::string& text) {
  size_t dots = 0;
  for (const char c : text) {
    if (c == '.') ++dots;
    else if (c < '0' || c > '9') return std::nullopt;
  }
  if (text.empty() || dots > 1 || text == ".") return std::nullopt;
  const double seconds = std::strtod(text.c_str(), nullptr);
  if (!std::isfinite(seconds) || seconds > kMaxWaitSeconds) return std::nullopt;
  return seconds;
}

/** Keeps the message boxes of an open until the tool knows whether it failed: a port that is
    waited for is no failure yet. Installed while it lives; what it holds is told by Tell. */
class THeldBoxes : public DesktopServices {
 public:
  THeldBoxes() : before_(Desktop()) { InstallDesktop(this); }
  ~THeldBoxes() override { InstallDesktop(&before_); }
  THeldBoxes(const THeldBoxes&) = delete;
  THeldBoxes& operator=(const THeldBoxes&) = delete;

  int MessageBox(WindowHandle owner, const std::string& text, const std::string& caption, unsigned style) override {
    boxes_.push_back({owner, text, caption, style});
    return kIdOk;
  }
  void ShowStatus(const std::string&, int) override {}
  /** Shows the boxes held, through the services that were in force before. */
  void Tell() {
    for (const Box& box : boxes_) before_.MessageBox(box.owner, box.text, box.caption, box.style);
    boxes_.clear();
  }
  void Drop() { boxes_.clear(); }

 private:
  struct Box {
    WindowHandle owner;
    std::string text, caption;
    unsigned style;
  };
  DesktopServices& before_;
  std::vector<Box> boxes_;
};

}  // namespace

std::string ToolLineHelp() {
  return std::string(
             "  --ini FILE       the configuration to read the port settings from (default: MRLXDEV.INI\n"
             "                   in the working directory, else $XDG_CONFIG_HOME/marlix/MRLXDEV.INI,\n"
             "                   which is ~/.config/marlix/MRLXDEV.INI when XDG_CONFIG_HOME is not\n"
             "                   set; without one, the line is 9600 8N1 on the port given by --port)\n") +
         kLineOptionsHelp +
         "  --wait SECONDS   wait up to SECONDS (0 to 86400, decimals allowed) for a device path\n"
         "                   that is not there yet or that another program holds; without it the\n"
         "                   program says the port is absent and exits with status 4\n";
}

TLineOptionRead ReadToolLineOption(const std::vector<std::string>& args, size_t& i, TToolLineOptions& into,
                                   std::string* error) {
  const std::string& arg = args[i];
  for (const char* name : {"--ini", "--wait"}) {
    const std::string flag = name;
    const bool apart = arg == flag;
    if (!apart && !arg.starts_with(flag + "=")) continue;
    if (apart && i + 1 >= args.size()) {
      *error = flag == "--ini" ? "--ini needs a FILE" : "--wait needs a number of SECONDS";
      return TLineOptionRead::Bad;
    }
    const std::string value = apart ? args[++i] : arg.substr(flag.size() + 1);
    if (flag == "--ini") {
      if (value.empty()) {
        *error = "--ini needs a FILE, not an empty name";
        return TLineOptionRead::Bad;
      }
      into.Ini = value;
      into.IniGiven = true;
      return TLineOptionRead::Taken;
    }
    const std::optional<double> seconds = SecondsOf(value);
    if (!seconds) {
      *error = "--wait " + value + " is not a number of seconds (0 to 86400, such as 5 or 0.5)";
      return TLineOptionRead::Bad;
    }
    into.WaitSeconds = *seconds;
    into.WaitText = value;
    return TLineOptionRead::Taken;
  }
  return ReadLineOption(args, i, into.Line, error);
}

std::string ReadRegularFile(const std::string& path, bool& ok) {
  const TUserFile file = OpenRegularFile(path, O_RDONLY);
  std::string text;
  ok = file.Ok() && ReadToEnd(file.Fd.Get(), &text) == 0;
  return ok ? text : std::string();
}

std::optional<TToolLineConfig> ToolLineOf(const char* program, const TToolLineOptions& options, DesktopServices& desktop,
                                    int* exitStatus) {
  // The configuration is found as the program finds it, unless --ini names it.
  const TIniEnvironment env = TIniEnvironment::OfProcess();
  const TIniLocation location = FindIniFile(env, options.IniGiven ? options.Ini : std::string());
  bool iniOk = false;
  const std::string text = location.Source == TIniSource::None ? std::string() : ReadRegularFile(location.Path, iniOk);
  if (!iniOk && (options.IniGiven || !options.Line.Port))
    desktop.MessageBox(nullptr, kIniUnreadableText, "File Error", kMbIconStop);
  if (!iniOk && !options.Line.Port) {
    if (location.Source == TIniSource::None)
      std::fprintf(stderr, "%s: no %s; give --port NAME or --ini FILE\n", program, SearchedPlacesText(env).c_str());
    else
      std::fprintf(stderr, "%s: cannot read %s; give --port NAME or another --ini FILE\n", program,
                   location.Path.c_str());
    *exitStatus = kToolExitNoPort;
    return std::nullopt;
  }
  TToolLineConfig line{TIniTable::FromText(text), {}, options.WaitSeconds, options.WaitText};
  // Without a configuration file the line is 9600 8N1 unless the options say otherwise.
  line.Request = LineRequestOf(iniOk ? &line.Table : nullptr, options.Line);
  // What the table could not hold, and a FlowControl value that names no flow control.
  if (iniOk && !line.Request.Notices.empty())
    std::fprintf(stderr, "%s: %s: %s\n", program, location.Path.c_str(), line.Request.Notices.c_str());
  return line;
}

bool OpenToolLine(const char* program, TBoardLine& line, const TToolLineConfig& config) {
  if (config.Request.CommPort == kBadValue) {
    const TPortOpened ready = line.OpenBoardPort(config.Table, nullptr);
    if (!ready.Ok()) std::fprintf(stderr, "%s: cannot set up %s\n", program, ready.Failure.c_str());
    return ready.Ok();
  }
  THeldBoxes held;
  TPortOpened ready = line.OpenBoardPort(config.Request, nullptr);
  if (!ready.Open && line.Status().Waiting && config.WaitSeconds > 0) {
    // The port may come: an adapter plugged in, a board's link made, another program quitting.
    held.Drop();
    std::fprintf(stderr, "%s: %s, at most %s seconds\n", program, line.LostLineText().c_str(),
                 config.WaitText.c_str());
    std::fflush(stderr);
    TickClock& clock = line.Clock();
    const uint32_t deadline = clock.Now() + static_cast<uint32_t>(std::ceil(config.WaitSeconds * kTickHz));
    while (!ready.Open && line.Status().Waiting && static_cast<int32_t>(deadline - clock.Now()) > 0) {
      line.WaitTicks(kWaitRetryTicks - 1);
      held.Drop();
      ready = line.OpenBoardPort(config.Request, nullptr);
    }
  }
  if (ready.Ok()) return true;
  held.Tell();
  if (!ready.Open && line.Status().Waiting) {
    if (config.WaitSeconds > 0)
      std::fprintf(stderr, "%s: %s: %s after waiting %s seconds\n", program, line.Status().Port.c_str(),
                   line.Status().Reason.c_str(), config.WaitText.c_str());
    else
      std::fprintf(stderr, "%s: %s: %s\n", program, line.Status().Port.c_str(), line.Status().Reason.c_str());
  } else {
    std::fprintf(stderr, "%s: cannot set up %s\n", program, ready.Failure.c_str());
  }
  return false;
}

}  // namespace marlix
