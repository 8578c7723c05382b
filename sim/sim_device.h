#pragma once
// CommPort=SIM: the board emulator started inside the program and reached through a real
// pseudo-terminal, so that the same tty code runs as with a board on a serial port.

#include <memory>
#include <string>

#include "comm.h"

namespace marlix::board {
class TBoardServer;
}

namespace marlix {

/**
 * A tty device on the emulator's pseudo-terminal, owning the emulator: destroying the device
 * closes the terminal and then stops and joins the emulator's thread.
 *
 * Configure takes exactly the settings a serial port takes and refuses the others with the
 * same codes. The full settings go to the emulator, which paces the board's output at them;
 * the pty itself is given what a pseudo-terminal carries: the baud rate, 8 data bits, raw
 * mode, and XON/XOFF flow control when asked (an XOFF from the emulator's end holds our output
 * in the kernel until its XON). RTS/CTS is accepted and does nothing: the pseudo-terminal has no
 * such lines and the emulator never holds the line off. Current() answers the settings as
 * handed over.
 */
class SimDevice final : public CommDevice {
 public:
  SimDevice(std::unique_ptr<board::TBoardServer> server, std::unique_ptr<CommDevice> tty,
            const TCommSettings& settings);
  ~SimDevice() override;

  int Read(std::span<uint8_t> buf) override { return tty_->Read(buf); }
  int Write(std::span<const uint8_t> bytes) override { return tty_->Write(bytes); }
  int WaitWritable(int timeoutMs) override { return tty_->WaitWritable(timeoutMs); }
  TCommSettings Current() const override { return settings_; }
  int Configure(const TCommSettings& settings, std::string* detail) override;
  uint16_t TakeErrors() override { return tty_->TakeErrors(); }
  int ReadyFd() const override { return tty_->ReadyFd(); }
  uint32_t InQueue() const override { return tty_->InQueue(); }
  std::string ModemControlMissing() const override {
    return "the built-in emulator has no modem lines and takes no break";
  }

  /** The rate and framing the emulator paces at now. */
  TLineSettings EmulatorSettings() const;
  /** The emulator's pseudo-terminal. */
  const std::string& SlavePath() const;

 private:
  std::unique_ptr<board::TBoardServer> server_;
  std::unique_ptr<CommDevice> tty_;
  TCommSettings settings_;
};

/** The built-in board emulator, started now and reached through a real pseudo-terminal;
    nullptr and an error code in *error when it cannot be started. */
std::unique_ptr<CommDevice> OpenSimDevice(int* error, std::string* detail);

/**
 * Puts the emulator into a device table under the name SIM. Called by every program that offers
 * CommPort=SIM on the table of each line it makes, before the port is opened: an explicit call,
 * since a registrar object in a static library would be left out by the linker.
 */
void RegisterSimDevice(TCommDevices& devices);

}  // namespace marlix
