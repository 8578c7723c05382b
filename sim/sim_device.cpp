#include "sim_device.h"

#include "board_server.h"
#include "comm_devices.h"
#include "tty_device.h"

namespace marlix {
namespace {

/** What the pseudo-terminal is given for a settings record: its rate, 8 data bits, no parity,
    one stop bit, and XON/XOFF where that is asked for. The framing lives in the emulator. A
    pseudo-terminal has no RTS or CTS line, and the emulator never holds the program off, so
    RTS/CTS is taken as asked and changes nothing on the line. */
TCommSettings PtySettings(const TCommSettings& settings) {
  TCommSettings pty = settings;
  pty.ByteSize = 8;
  pty.Parity = 0;
  pty.StopBits = 0;
  if (pty.Flow == TFlowControl::RtsCts) pty.Flow = TFlowControl::None;
  return pty;
}

}  // namespace

SimDevice::SimDevice(std::unique_ptr<board::TBoardServer> server, std::unique_ptr<CommDevice> tty,
                     const TCommSettings& settings)
    : server_(std::move(server)), tty_(std::move(tty)), settings_(settings) {}

SimDevice::~SimDevice() {
  // Our end of the line goes first, so the emulator never serves a terminal nobody owns.
  tty_.reset();
  server_->Stop();
}

int SimDevice::Configure(const TCommSettings& settings, std::string* detail) {
  TtyTermios termios;
  if (const int result = TermiosFromSettings(settings, termios); result < 0) return result;
  if (const int result = tty_->Configure(PtySettings(settings), detail); result < 0) return result;
  server_->SetLineSettings(settings);
  settings_ = settings;
  return 0;
}

TLineSettings SimDevice::EmulatorSettings() const { return server_->CurrentLineSettings(); }

const std::string& SimDevice::SlavePath() const { return server_->SlavePath(); }

std::unique_ptr<CommDevice> OpenSimDevice(int* error, std::string* detail) {
  const auto fail = [error, detail](const std::string& why) -> std::unique_ptr<CommDevice> {
    if (error) *error = kCommCannotOpen;
    if (detail) *detail = "board emulator: " + why;
    return nullptr;
  };

  TCommSettings settings;  // the emulator's power-on settings: 9600 8N1
  auto server = std::make_unique<board::TBoardServer>(settings);
  std::string reason;
  if (!server->Start(&reason)) return fail(reason);

  int ttyError = kCommCannotOpen;
  std::string ttyDetail;
  std::unique_ptr<CommDevice> tty = OpenTtyDevice(server->SlavePath(), &ttyError, &ttyDetail);
  if (!tty) return fail(server->SlavePath() + ": " + (ttyDetail.empty() ? CommErrorText(ttyError) : ttyDetail));
  if (const int result = tty->Configure(PtySettings(settings), &ttyDetail); result < 0)
    return fail(server->SlavePath() + ": " + (ttyDetail.empty() ? CommErrorText(result) : ttyDetail));
  return std::make_unique<SimDevice>(std::move(server), std::move(tty), settings);
}

void RegisterSimDevice(TCommDevices& devices) { devices.RegisterCommDevice("SIM", OpenSimDevice); }

}  // namespace marlix
