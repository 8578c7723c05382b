// marlix-load: downloads an object file into the board from the command line, for scripts and
// Makefiles. The same download as the program's Download command, with progress on the terminal.

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "board_line.h"
#include "desktop_services.h"
#include "download.h"
#include "marlix_version.h"
#include "object_file.h"
#include "sim_device.h"
#include "tool_line.h"

namespace {

using namespace marlix;

constexpr int kExitFailed = 1;      // the board did not answer, or the file was refused
constexpr int kExitUsage = kToolExitUsage;
constexpr int kExitNoFile = 3;      // the object file cannot be opened
constexpr int kExitNoPort = kToolExitNoPort;
constexpr int kExitNotTaken = 5;    // everything was sent, but the board did not take it

const char kUsage[] =
    "Usage: marlix-load [--ini FILE] [--port NAME] [--baud N] [--] FILE.obj\n"
    "Downloads a hex object file into the Marlix board in its two passes and starts it.\n"
    "\n"
    "  --ini FILE    configuration to read the port settings from (default: MRLXDEV.INI in\n"
    "                the working directory, else $XDG_CONFIG_HOME/marlix/MRLXDEV.INI, which\n"
    "                is ~/.config/marlix/MRLXDEV.INI when XDG_CONFIG_HOME is not set; without\n"
    "                one, the line is 9600 8N1 on the port given by --port)\n"
    "  --port NAME   serial port, overriding CommPort: a device path, COM1..COM9, SIM,\n"
    "                tcp:HOST:PORT, or tcp:[ADDRESS]:PORT for an IPv6 address; rfc2217:HOST:PORT\n"
    "                for ser2net in telnet mode, which sets the remote adapter's line too\n"
    "  --baud N      baud rate, overriding BaudRate\n"
    "  -h, --help    show this text and exit\n"
    "  --version     show the version and exit\n"
    "  --            end of the options, for a FILE.obj whose name starts with '-'\n"
    "\n"
    "The whole file is checked before anything is sent: a file that is not a regular one,\n"
    "a malformed record or more than 1001 records are refused and nothing goes to the board.\n"
    "\n"
    "Progress goes to standard output (a bar on a terminal, a line per pass otherwise);\n"
    "the board's and the file's error messages go to standard error.\n"
    "\n"
    "Exit status:\n"
    "  0  loaded and started: every byte left this machine, the board echoed both passes\n"
    "     and its loader reported \"Loaded ...\" after G; or --help or --version shown\n"
    "  1  the board is not responding, the line was lost, or the object file was refused\n"
    "  2  bad usage\n"
    "  3  the object file cannot be opened\n"
    "  4  the port cannot be set up\n"
    "  5  the board did not take the download: bytes that never left this machine, a pass\n"
    "     it did not echo, an answer that is not its monitor's, no report after G, or a\n"
    "     report of a failed load\n";

class TerminalProgress : public DownloadProgress {
 public:
  explicit TerminalProgress(std::string name) : name_(std::move(name)), tty_(isatty(STDOUT_FILENO) == 1) {}
  void Begin(int records) override { records_ = records; }
  void Pass(char letter) override {
    pass_ = letter;
    if (!tty_) std::printf("%s: pass %c (%s bytes), %d records\n", name_.c_str(), letter,
                           letter == 'H' ? "high" : "low", records_);
    std::fflush(stdout);
  }
  void Sent(int sent) override {
    if (!tty_) return;
    const int done = (pass_ == 'H' ? 0 : records_) + sent;
    const int total = 2 * records_;
    constexpr int kWidth = 40;
    const int filled = total > 0 ? done * kWidth / total : kWidth;
    std::printf("\r%s [%.*s%*s] pass %c %d/%d", name_.c_str(), filled,
                "########################################", kWidth - filled, "", pass_, sent, records_);
    std::fflush(stdout);
  }
  bool Cancelled() override { return false; }
  void End() override {
    if (tty_) std::printf("\n");
    std::fflush(stdout);
  }

 private:
  std::string name_;
  bool tty_;
  int records_ = 0;
  char pass_ = 'H';
};

// Prints what the started program sends in its first moments (the loader's report): until a
// line has ended and two ticks pass quietly, at most about two seconds. Returns what came,
// without the echo of "G" and the line breaks in front of the report.
std::string ShowWhatTheProgramSays(TBoardLine& line) {
  std::string said;
  int quiet = 0;
  for (int tick = 0; tick < 36 && line.IsOpen(); ++tick) {
    line.WaitTicks(0);
    const TLineRead read = line.Read();
    if (read.Count > 0) {
      said.append(reinterpret_cast<const char*>(read.Bytes.data()), read.Bytes.size());
      quiet = 0;
    } else if (said.find('\n') != std::string::npos && ++quiet >= 2) {
      break;
    }
  }
  // The first byte is the monitor's echo of "G".
  if (!said.empty() && said[0] == 'G') said.erase(0, 1);
  std::string shown;
  for (char c : said)
    if (c != '\r') shown += c;
  while (!shown.empty() && shown[0] == '\n') shown.erase(0, 1);
  std::fputs(shown.c_str(), stdout);
  if (!shown.empty() && shown.back() != '\n') std::fputc('\n', stdout);
  std::fflush(stdout);
  return shown;
}

// What the loader's report after "G" says against the load: empty for "Loaded ...", else why
// the board did not take it.
std::string ReportFault(const std::string& said) {
  const std::string report = said.substr(0, said.find('\n'));
  if (report.starts_with("Loaded ")) return {};
  if (report.starts_with("Load failed")) return "the board's loader reports: " + report;
  if (said.empty()) return "the board sent no report of the load after G";
  std::string shown;
  for (const char c : report.substr(0, 40)) shown += c >= 0x20 && c < 0x7F ? c : '?';
  return "the board answered G with \"" + shown + "\", not with its report of the load";
}

}  // namespace

int main(int argc, char** argv) {
  std::string ini, port, baud, object;
  bool iniGiven = false, optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    if (optionsEnded || arg.empty() || arg[0] != '-') {
      if (!object.empty()) {
        std::fprintf(stderr, "marlix-load: one object file at a time\n\n%s", kUsage);
        return kExitUsage;
      }
      object = arg;
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--version") {
      std::printf("marlix-load (%s) %s\n", kProductName, kMarlixVersion);
      return 0;
    } else if (arg == "--ini") {
      if (!value(ini)) break;
      iniGiven = true;
    } else if (arg == "--port") {
      if (!value(port)) break;
    } else if (arg == "--baud") {
      if (!value(baud)) break;
    } else {
      std::fprintf(stderr, "marlix-load: unknown option %s\n\n%s", arg.c_str(), kUsage);
      return kExitUsage;
    }
  }
  if (object.empty()) {
    std::fprintf(stderr, "%s", kUsage);
    return kExitUsage;
  }
  if (iniGiven && ini.empty()) {
    std::fprintf(stderr, "marlix-load: --ini needs a FILE, not an empty name\n\n%s", kUsage);
    return kExitUsage;
  }

  TTerminalDesktop desktop;
  InstallDesktop(&desktop);
  int status = 0;
  const std::optional<TToolLineConfig> config =
      ToolLineOf("marlix-load", TToolLineOptions{ini, iniGiven, port, baud}, desktop, &status);
  if (!config) return status;

  // The file is opened and checked before the port is: a refused file leaves the line and the
  // board alone, and with --port SIM no emulator is started for it.
  const OpenedObjectFile opened = OpenObjectFile(object, "r");
  if (opened.status != OpenedObjectFile::Status::kOpened) {
    desktop.MessageBox(nullptr, UnableToOpenText(object, opened), "File Error", kMbIconExclamation);
    return opened.status == OpenedObjectFile::Status::kNotRegularFile ? kExitFailed : kExitNoFile;
  }
  std::FILE* file = opened.file.get();
  if (!CheckObjectFile(nullptr, file)) return kExitFailed;
  std::rewind(file);

  RealTickClock clock;
  TBoardLine line(clock);
  RegisterSimDevice(line.Devices());
  // A configuration without CommPort is told as the program tells it. A port that opens but
  // refuses a setting would load at a rate the board does not expect.
  if (!OpenToolLine("marlix-load", line, *config)) return kExitNoPort;

  TerminalProgress progress(object);
  const int16_t result = line.DownloadObjectFile(nullptr, file, &progress);
  if (result == TBoardLine::kDownloadNotTaken) return kExitNotTaken;
  if (result != 0) return kExitFailed;
  const std::string fault = ReportFault(ShowWhatTheProgramSays(line));
  line.CloseBoardPort();
  if (fault.empty()) return 0;
  std::fprintf(stderr, "marlix-load: %s\n", fault.c_str());
  return kExitNotTaken;
}
