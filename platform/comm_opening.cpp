/*
 * Opens a device by name, either at once through OpenComm in the constructor or through a
 * background TTcpConnect, whose device enters the table only in Finish.
 */
#include "comm_opening.h"

#include "comm.h"
#include "tcp_connect.h"

namespace marlix {

bool CommOpenMayWait(std::string_view name) { return SplitNetPortName(name, nullptr, nullptr); }

TCommOpening::TCommOpening(TCommDevices& devices, std::string_view name, uint16_t inQueue, uint16_t outQueue)
    : devices_(devices), name_(name) {
  TNetPort kind = TNetPort::Raw;
  std::string_view hostPort;
  if (SplitNetPortName(name, &kind, &hostPort))
    connect_ = std::make_unique<TTcpConnect>(hostPort, devices.TcpDial(), kind);
  else
    id_ = devices.OpenComm(name, inQueue, outQueue, &detail_);
}

// Defined here because deleting connect_ needs the complete TTcpConnect, which the header only
// forward-declares.
TCommOpening::~TCommOpening() = default;

bool TCommOpening::Done() const { return !connect_ || connect_->Done(); }

int TCommOpening::ReadyFd() const { return connect_ ? connect_->ReadyFd() : -1; }

int16_t TCommOpening::Finish(std::string* detail) {
  if (connect_) {
    int error = kCommCannotOpen;
    std::unique_ptr<CommDevice> device = connect_->Take(&error, &detail_);
    connect_.reset();
    // An error of 0 or more becomes kCommCannotOpen, since a returned 0 would read as a valid id.
    id_ = device ? devices_.AttachCommDevice(std::move(device)) : static_cast<int16_t>(error < 0 ? error : kCommCannotOpen);
  }
  if (detail) *detail = detail_;
  const int16_t id = id_;
  id_ = kCommCannotOpen;  // a second Finish opens nothing
  detail_ = "already finished";
  return id;
}

}  // namespace marlix
