#include "telnet_stream.h"

namespace marlix {
namespace {

using namespace telnet;
using TOption = TelnetStream::TOption;

constexpr uint8_t kCr = 0x0d;

// The options this side turns on when asked: for what it sends, and for what the server sends.
bool LocalSupported(uint8_t option) {
  return option == kBinary || option == kSuppressGoAhead || option == kComPortOption;
}
bool RemoteSupported(uint8_t option) { return option == kBinary || option == kSuppressGoAhead; }

void Append(std::vector<uint8_t>& out, uint8_t verb, uint8_t option) {
  out.insert(out.end(), {kIac, verb, option});
}

// One side of an option on a request from the server: agree, refuse, or take it as the answer
// to our own request. Only a change of state is answered.
void OnRequest(TOption& state, bool turnOn, bool supported, uint8_t agree, uint8_t refuse, uint8_t option,
               std::vector<uint8_t>& replies) {
  if (turnOn) {
    switch (state) {
      case TOption::On: return;
      case TOption::Asked: state = TOption::On; return;
      case TOption::Off:
      case TOption::Refused:
        if (supported) {
          state = TOption::On;
          Append(replies, agree, option);
        } else {
          Append(replies, refuse, option);
        }
        return;
    }
  } else {
    switch (state) {
      case TOption::On:
        state = TOption::Off;
        Append(replies, refuse, option);
        return;
      case TOption::Asked: state = TOption::Refused; return;
      case TOption::Off:
      case TOption::Refused: return;
    }
  }
}

}  // namespace

std::vector<uint8_t> TelnetStream::Open() {
  std::vector<uint8_t> out;
  for (const uint8_t option : {kBinary, kSuppressGoAhead}) {
    Append(out, kWill, option);
    local_[option] = TOption::Asked;
    Append(out, kDo, option);
    remote_[option] = TOption::Asked;
  }
  Append(out, kWill, kComPortOption);
  local_[kComPortOption] = TOption::Asked;
  return out;
}

void TelnetStream::Negotiate(uint8_t verb, uint8_t option, std::vector<uint8_t>& replies) {
  switch (verb) {
    case kDo: OnRequest(local_[option], true, LocalSupported(option), kWill, kWont, option, replies); break;
    case kDont: OnRequest(local_[option], false, LocalSupported(option), kWill, kWont, option, replies); break;
    case kWill: OnRequest(remote_[option], true, RemoteSupported(option), kDo, kDont, option, replies); break;
    case kWont: OnRequest(remote_[option], false, RemoteSupported(option), kDo, kDont, option, replies); break;
    default: break;
  }
}

size_t TelnetStream::Receive(std::span<uint8_t> bytes, std::vector<uint8_t>& replies, const SubHandler& onSub) {
  size_t out = 0;
  auto data = [&](uint8_t b) {
    const bool dropped = b == 0 && afterCr_ && remote_[kBinary] == TOption::Refused;
    afterCr_ = b == kCr;
    if (!dropped) bytes[out++] = b;
  };
  auto keep = [&](uint8_t b) {
    if (subSize_ < sub_.size())
      sub_[subSize_++] = b;
    else
      subTooLong_ = true;
  };
  for (size_t i = 0; i < bytes.size(); ++i) {
    const uint8_t b = bytes[i];
    switch (state_) {
      case TState::Data:
        if (b == kIac)
          state_ = TState::Iac;
        else
          data(b);
        break;
      case TState::SubIac:
        if (b == kIac) {
          keep(b);
          state_ = TState::Sub;
          break;
        }
        if (b == kSe) {
          if (!subTooLong_ && subSize_ > 0 && onSub)
            onSub(sub_[0], std::span<const uint8_t>(sub_).subspan(1, subSize_ - 1));
          state_ = TState::Data;
          break;
        }
        // Any other command ends a subnegotiation that never got its IAC SE: it is dropped and
        // the command is taken as it stands.
        [[fallthrough]];
      case TState::Iac:
        if (b == kIac) {
          data(b);
          state_ = TState::Data;
        } else if (b >= kWill && b <= kDont) {
          verb_ = b;
          state_ = TState::Verb;
        } else if (b == kSb) {
          subSize_ = 0;
          subTooLong_ = false;
          state_ = TState::Sub;
        } else {
          // NOP, GA, DM, AYT, a lone SE and the like carry nothing for a serial line.
          state_ = TState::Data;
        }
        break;
      case TState::Verb:
        Negotiate(verb_, b, replies);
        state_ = TState::Data;
        break;
      case TState::Sub:
        if (b == kIac)
          state_ = TState::SubIac;
        else
          keep(b);
        break;
    }
  }
  return out;
}

void TelnetStream::AppendSubnegotiation(std::vector<uint8_t>& out, uint8_t option, std::span<const uint8_t> payload) {
  out.insert(out.end(), {kIac, kSb, option});
  for (const uint8_t b : payload) {
    out.push_back(b);
    if (b == kIac) out.push_back(kIac);
  }
  out.insert(out.end(), {kIac, kSe});
}

}  // namespace marlix
