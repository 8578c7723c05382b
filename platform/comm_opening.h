#pragma once
// Opening a device by name without waiting on it, for a caller on a thread that must stay free
// (the window's): a board server's name is looked up and connected in the background.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace marlix {

class TCommDevices;
class TTcpConnect;

/** True for the names whose opening may wait on something outside this machine: the board
    servers, tcp: and rfc2217:. */
bool CommOpenMayWait(std::string_view name);

/**
 * One open of the named device into a device table, as its OpenComm opens it. A name for which CommOpenMayWait is true
 * is connected in the background, and Done and ReadyFd tell when it has ended; any other name
 * is opened at once, in the constructor, and is Done from the start. Destroying an opening that
 * has not ended abandons it: nothing is opened and no id is taken. The table must outlive it.
 */
class TCommOpening {
 public:
  TCommOpening(TCommDevices& devices, std::string_view name, uint16_t inQueue, uint16_t outQueue);
  ~TCommOpening();
  TCommOpening(const TCommOpening&) = delete;
  TCommOpening& operator=(const TCommOpening&) = delete;

  const std::string& Name() const { return name_; }
  /** True once the open has ended. Does not wait. */
  bool Done() const;
  /** Readable once the open has ended; -1 for an opening that was done from the start. */
  int ReadyFd() const;
  /** Once Done, and once: the id of the open device (0 or more) or a negative kComm code, with the
      reason for the status line in *detail (may be null), as OpenComm gives them. */
  int16_t Finish(std::string* detail);

 private:
  TCommDevices& devices_;
  std::string name_;
  std::unique_ptr<TTcpConnect> connect_;
  int16_t id_ = -1;
  std::string detail_;
};

}  // namespace marlix
