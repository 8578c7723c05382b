// The telnet layer of rfc2217: ports driven by bytes: what a server's stream leaves as data,
// what it is answered, and which subnegotiations it carries, fed whole and byte by byte.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "named_case.h"
#include "telnet_stream.h"

namespace marlix {
namespace {

using test::CaseName;
using test::NamedCase;
using TOption = TelnetStream::TOption;

// Takes int because 255 in braces would be a narrowing error for a signed char; push_back keeps
// zeros, which a C string would end at.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (const int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// What a stream made of the bytes: its data, its replies and its subnegotiations, each as
// the option byte followed by the payload.
struct Outcome {
  std::string data;
  std::string replies;
  std::vector<std::string> subs;
};

// Receive works in place: it moves the data to the front of the buffer and returns its length, so
// only the first n bytes count afterwards. Results are added to the outcome, which lets many small
// feeds build the same one as a single large feed.
void Feed(TelnetStream& stream, const std::string& in, Outcome& out) {
  std::vector<uint8_t> bytes(in.begin(), in.end());
  std::vector<uint8_t> replies;
  // The payload arrives without its framing and with doubled 0xFF bytes made single; it is copied
  // because the span is only a view.
  const size_t n = stream.Receive(bytes, replies, [&](uint8_t option, std::span<const uint8_t> payload) {
    out.subs.push_back(std::string(1, static_cast<char>(option)) + std::string(payload.begin(), payload.end()));
  });
  out.data.append(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
  out.replies.append(replies.begin(), replies.end());
}

struct StreamCase : NamedCase {
  std::string in;
  std::string data;
  std::string replies;
  std::vector<std::string> subs;
  TOption comPort = TOption::Asked;  // where the com-port option stands afterwards
};

class TelnetStreamTable : public ::testing::TestWithParam<StreamCase> {};

TEST_P(TelnetStreamTable, SplitsTheStreamTheSameWholeAndByteByByte) {
  const StreamCase& c = GetParam();
  // A command, a doubled 0xFF or a subnegotiation can be cut anywhere between two reads, so the
  // stream has to carry its state from call to call. Each pass starts with a new stream.
  for (const bool byteByByte : {false, true}) {
    SCOPED_TRACE(byteByByte ? "byte by byte" : "whole");
    TelnetStream stream;
    // Open comes first because it marks our options as asked for, which makes the server's DO 44
    // an answer and not a new request. Its bytes are dropped here, so the replies hold only what
    // the input caused.
    stream.Open();
    Outcome out;
    if (byteByByte)
      for (const char b : c.in) Feed(stream, std::string(1, b), out);
    else
      Feed(stream, c.in, out);
    EXPECT_EQ(out.data, c.data);
    EXPECT_EQ(out.replies, c.replies);
    EXPECT_EQ(out.subs, c.subs);
    EXPECT_EQ(stream.Local(44), c.comPort);
  }
}

// Longer than the stream accepts as a subnegotiation.
const std::string kLong(100, 'x');

// In the tables 251 to 254 are WILL, WONT, DO and DONT. DO 24 is an unknown option and gets WONT
// 24; WILL 31 gets DONT 31. After DONT 44 a new DO 44 is a real request, so it is answered with
// WILL 44 and the option is on. In the cut subnegotiation, 1 and 2 are dropped, but the DO 24 that
// cut it is still obeyed as a command and 'q' is data. Once the server refuses BINARY, CR NUL
// becomes CR, while the NUL after 'b' stays.
INSTANTIATE_TEST_SUITE_P(
    Server, TelnetStreamTable,
    ::testing::Values(
        StreamCase{{"PlainData"}, "Marlix> \r\n", "Marlix> \r\n", "", {}},
        StreamCase{{"DoubledIacIsOneDataByte"}, Bytes({'a', 255, 255, 'b', 255, 255}), Bytes({'a', 255, 'b', 255}), "", {}},
        StreamCase{{"CommandInTheMiddleOfData"}, Bytes({'a', 'b', 255, 241, 'c', 255, 249, 'd'}), "abcd", "", {}},
        StreamCase{{"SubnegotiationBetweenData"}, Bytes({'x', 255, 250, 44, 107, 0x30, 255, 240, 'y'}), "xy", "",
                   {Bytes({44, 107, 0x30})}},
        StreamCase{{"DoubledIacInASubnegotiation"}, Bytes({255, 250, 44, 101, 0, 0, 255, 255, 0, 255, 240}), "", "",
                   {Bytes({44, 101, 0, 0, 255, 0})}},
        // What ser2net sends as a connection opens, crossing our own requests: only its WILL ECHO
        // wants an answer.
        StreamCase{{"Ser2netOpening"},
                   Bytes({255, 251, 3, 255, 253, 3, 255, 251, 1, 255, 254, 1, 255, 253, 0, 255, 251, 0, 255, 253, 44}),
                   "", Bytes({255, 254, 1}), {}, TOption::On},
        StreamCase{{"UnknownOptionsRefused"}, Bytes({255, 253, 24, 255, 251, 31, 'k'}), "k",
                   Bytes({255, 252, 24, 255, 254, 31}), {}},
        StreamCase{{"ARequestRepeatedIsNotAnsweredAgain"}, Bytes({255, 253, 0, 255, 253, 0, 255, 251, 3, 255, 251, 3}), "",
                   "", {}},
        StreamCase{{"AnOptionTurnedOffIsAgreedTo"}, Bytes({255, 253, 3, 255, 254, 3}), "", Bytes({255, 252, 3}), {}},
        StreamCase{{"ComPortRefused"}, Bytes({255, 254, 44, 'z'}), "z", "", {}, TOption::Refused},
        StreamCase{{"ComPortAskedForAgainAfterARefusal"}, Bytes({255, 254, 44, 255, 253, 44}), "", Bytes({255, 251, 44}),
                   {}, TOption::On},
        StreamCase{{"CrNulKeptInBinary"}, Bytes({'a', 13, 0, 'b'}), Bytes({'a', 13, 0, 'b'}), "", {}},
        StreamCase{{"CrNulIsCrWhenTheServerRefusedBinary"}, Bytes({255, 252, 0, 'a', 13, 0, 'b', 0}),
                   Bytes({'a', 13, 'b', 0}), "", {}},
        StreamCase{{"OverlongSubnegotiationPassedOver"}, Bytes({255, 250, 44}) + kLong + Bytes({255, 240, 'z'}), "z", "",
                   {}},
        StreamCase{{"SubnegotiationCutByACommandIsDropped"}, Bytes({255, 250, 44, 1, 2, 255, 253, 24, 'q'}), "q",
                   Bytes({255, 252, 24}), {}},
        StreamCase{{"LoneSeIsPassedOver"}, Bytes({'a', 255, 240, 'b'}), "ab", "", {}}),
    CaseName());

TEST(TelnetStream, OpensWithBinaryAndGoAheadBothWaysAndOffersTheComPort) {
  TelnetStream stream;
  const std::vector<uint8_t> open = stream.Open();
  EXPECT_EQ(std::string(open.begin(), open.end()),
            Bytes({255, 251, 0, 255, 253, 0, 255, 251, 3, 255, 253, 3, 255, 251, 44}));
  EXPECT_EQ(stream.Local(44), TOption::Asked);
  EXPECT_EQ(stream.Remote(44), TOption::Off) << "the server's side of the option is never asked for";
  EXPECT_TRUE(stream.BinaryOut()) << "bytes go out unchanged unless the server refuses BINARY";
  std::vector<uint8_t> replies;
  // DONT 0 answers our WILL 0, so it turns off the outgoing side of BINARY.
  std::vector<uint8_t> refusal{255, 254, 0};
  // No subnegotiation is in these bytes, so the callback can be empty.
  stream.Receive(refusal, replies, {});
  EXPECT_FALSE(stream.BinaryOut());
}

TEST(TelnetStream, DoublesIacInASubnegotiationItSends) {
  std::vector<uint8_t> out;
  // The 255 stands before another byte on purpose: sent singly, it would be read as the start of a
  // command with 0x4b. Four payload bytes become five, and with three bytes before and two after,
  // ten go out.
  const uint8_t payload[] = {1, 0, 255, 0x4b};
  TelnetStream::AppendSubnegotiation(out, 44, payload);
  EXPECT_EQ(std::string(out.begin(), out.end()), Bytes({255, 250, 44, 1, 0, 255, 255, 0x4b, 255, 240}));
}

}  // namespace
}  // namespace marlix
