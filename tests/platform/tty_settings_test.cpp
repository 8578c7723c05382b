// Translation of settings records into termios fields and back, without a device.

#include <asm/termbits.h>

#include <gtest/gtest.h>

#include "comm.h"
#include "line_settings.h"
#include "comm_devices.h"
#include "named_case.h"
#include "tty_device.h"

namespace marlix {
namespace {

// The bits that decide the shape of a character on the line. Comparing under the whole mask also
// catches a bit that is set without having been asked for.
constexpr uint32_t kFraming = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;

constexpr auto Settings = test::LineSettings;

// Works on its own copy, so it can wrap a record inside a table entry.
TCommSettings WithFlow(TCommSettings s, TFlowControl flow) {
  s.Flow = flow;
  return s;
}

// The name belongs to the base, so it comes first in the braces of every entry.
struct AcceptedCase : test::NamedCase {
  TCommSettings settings;
  uint32_t framing;  // the CSIZE, parity and CSTOPB bits expected
};

class AcceptedSettings : public ::testing::TestWithParam<AcceptedCase> {};

// Checks one record in three steps: the framing and rate it gives, the raw mode that goes with
// them, and the way back through SettingsFromTermios.
TEST_P(AcceptedSettings, GiveRawTermiosWithTheRateAndFramingAsked) {
  const AcceptedCase& c = GetParam();
  TtyTermios t;
  ASSERT_EQ(TermiosFromSettings(c.settings, t), 0);

  EXPECT_EQ(t.cflag & kFraming, c.framing);
  // The rate is an arbitrary one in both directions, not one of the fixed Bxxx codes.
  EXPECT_EQ(t.cflag & CBAUD, static_cast<uint32_t>(BOTHER));
  // The input rate has its own field, IBSHIFT bits above the output one. Left at zero, it would
  // tell the kernel to follow the output rate instead of reading ispeed.
  EXPECT_EQ(t.cflag & CIBAUD, static_cast<uint32_t>(BOTHER) << IBSHIFT);
  EXPECT_EQ(t.ospeed, c.settings.BaudRate);
  EXPECT_EQ(t.ispeed, c.settings.BaudRate);

  // Raw: receiver on, modem lines and flow control off, no processing either way.
  EXPECT_EQ(t.cflag & (CREAD | CLOCAL), static_cast<uint32_t>(CREAD | CLOCAL));
  EXPECT_EQ(t.cflag & CRTSCTS, 0u);
  EXPECT_EQ(t.iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK), 0u);
  EXPECT_EQ(t.oflag & OPOST, 0u);
  EXPECT_EQ(t.lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);

  // Reading the fields back gives the record again: the two directions agree.
  const TCommSettings back = SettingsFromTermios(t);
  EXPECT_EQ(back.BaudRate, c.settings.BaudRate);
  EXPECT_EQ(back.ByteSize, c.settings.ByteSize);
  EXPECT_EQ(back.Parity, c.settings.Parity);
  // CSTOPB alone does not settle this: with CS5 it reads back as code 1, one and a half, and with
  // CS6 or CS8 as code 2.
  EXPECT_EQ(back.StopBits, c.settings.StopBits);
}

// PARENB with CMSPAR is a fixed parity bit, mark with PARODD and space without it. CS5 is zero, so
// r5_one expects an empty framing mask.
INSTANTIATE_TEST_SUITE_P(
    Table, AcceptedSettings,
    ::testing::Values(
        AcceptedCase{"r9600_8N1", Settings(9600, 8, 0, 0), CS8},
        AcceptedCase{"r115200_8N1", Settings(115200, 8, 0, 0), CS8},
        AcceptedCase{"r921600_8N2", Settings(921600, 8, 0, 2), CS8 | CSTOPB},
        AcceptedCase{"r12345_nonstandard", Settings(12345, 8, 0, 0), CS8},
        AcceptedCase{"r1_lowest", Settings(1, 8, 0, 0), CS8},
        AcceptedCase{"r7_odd", Settings(9600, 7, 1, 0), CS7 | PARENB | PARODD},
        AcceptedCase{"r7_even", Settings(9600, 7, 2, 0), CS7 | PARENB},
        AcceptedCase{"r8_mark", Settings(9600, 8, 3, 0), CS8 | PARENB | CMSPAR | PARODD},
        AcceptedCase{"r8_space", Settings(9600, 8, 4, 0), CS8 | PARENB | CMSPAR},
        AcceptedCase{"r6_none_two", Settings(4800, 6, 0, 2), CS6 | CSTOPB},
        AcceptedCase{"r5_one", Settings(300, 5, 0, 0), CS5},
        AcceptedCase{"r5_one_and_a_half", Settings(300, 5, 2, 1), CS5 | PARENB | CSTOPB}),
    test::CaseName());

struct RefusedCase : test::NamedCase {
  TCommSettings settings;
  int code;
  const char* detail;  // a fragment of the reason left for the status line
};

class RefusedSettings : public ::testing::TestWithParam<RefusedCase> {};

// Both entry points are tried with the same record, so the code from the translation and the one
// from the validation cannot drift apart.
TEST_P(RefusedSettings, ReturnTheirCodeAndLeaveTheFieldsAlone) {
  const RefusedCase& c = GetParam();
  // Six different values, so that a field written before the refusal stands out. The first, third
  // and last are looked at afterwards.
  TtyTermios t{1, 2, 3, 4, 5, 6};
  EXPECT_EQ(TermiosFromSettings(c.settings, t), c.code);
  EXPECT_EQ(t.iflag, 1u);
  EXPECT_EQ(t.cflag, 3u);
  EXPECT_EQ(t.ospeed, 6u);

  std::string detail;
  EXPECT_EQ(ValidateCommSettings(c.settings, &detail), c.code);
  EXPECT_NE(detail.find(c.detail), std::string::npos) << detail;
}

// The rows lie just outside the accepted ranges: 4 and 9 around 5 to 8 data bits, parity 5 after
// 4, stop-bit code 3 after 2, flow code 3 after the named choices. One and a half stop bits is a
// valid code but is tied to 5 data bits.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedSettings,
    ::testing::Values(
        RefusedCase{"rate0", Settings(0, 8, 0, 0), kCommBadBaudRate, "baud rate of 0"},
        RefusedCase{"bits4", Settings(9600, 4, 0, 0), kCommBadByteSize, "4 data bits"},
        RefusedCase{"bits9", Settings(9600, 9, 0, 0), kCommBadByteSize, "9 data bits"},
        RefusedCase{"bits0", Settings(9600, 0, 0, 0), kCommBadByteSize, "0 data bits"},
        RefusedCase{"parity5", Settings(9600, 8, 5, 0), kCommSettingsRefused, "parity code 5"},
        RefusedCase{"parity255", Settings(9600, 8, 255, 0), kCommSettingsRefused, "parity code 255"},
        RefusedCase{"stop3", Settings(9600, 8, 0, 3), kCommSettingsRefused, "stop-bit code 3"},
        RefusedCase{"one_and_a_half_with_8", Settings(9600, 8, 0, 1), kCommSettingsRefused, "5 data bits"},
        RefusedCase{"one_and_a_half_with_6", Settings(9600, 6, 0, 1), kCommSettingsRefused, "5 data bits"},
        RefusedCase{"flow3", WithFlow(Settings(9600, 8, 0, 0), static_cast<TFlowControl>(3)), kCommSettingsRefused,
                    "flow control code 3"}),
    test::CaseName());

struct FlowCase : test::NamedCase {
  TFlowControl flow;
  uint32_t cflag;  // the CRTSCTS bit expected
  uint32_t iflag;  // the IXON, IXOFF and IXANY bits expected
};

class FlowSettings : public ::testing::TestWithParam<FlowCase> {};

TEST_P(FlowSettings, SetOnlyTheirOwnFlagsAndReadBack) {
  const FlowCase& c = GetParam();
  TtyTermios t;
  // 7 data bits, even parity and two stop bits set every framing field to something other than
  // 8N1, so a flow choice that disturbed the framing would be seen.
  ASSERT_EQ(TermiosFromSettings(WithFlow(Settings(19200, 7, 2, 2), c.flow), t), 0);
  EXPECT_EQ(t.cflag & CRTSCTS, c.cflag);
  EXPECT_EQ(t.iflag & (IXON | IXOFF | IXANY), c.iflag);
  // Wider than the check before it: any input flag besides IXON and IXOFF fails here, whichever it
  // is.
  EXPECT_EQ(t.iflag & ~(IXON | IXOFF), 0u) << "no other input processing";
  EXPECT_EQ(t.cflag & kFraming, static_cast<uint32_t>(CS7 | PARENB | CSTOPB)) << "the framing is as asked";
  const TCommSettings back = SettingsFromTermios(t);
  EXPECT_EQ(back.Flow, c.flow);
  EXPECT_EQ(back.Parity, 2);
}

INSTANTIATE_TEST_SUITE_P(Table, FlowSettings,
                         ::testing::Values(FlowCase{"None", TFlowControl::None, 0, 0},
                                           FlowCase{"RtsCts", TFlowControl::RtsCts, CRTSCTS, 0},
                                           FlowCase{"XonXoff", TFlowControl::XonXoff, 0, IXON | IXOFF}),
                         test::CaseName());

TEST(SettingsFromTermios, ParityFlagsWithoutParityEnabledMeanNoParity) {
  // A pseudo-terminal drops PARENB but keeps PARODD and CMSPAR: that line carries no parity.
  TtyTermios t;
  // With PARENB added, these flags would mean mark parity, code 3. Without it, PARODD and CMSPAR
  // have no effect and must not be reported.
  t.cflag = CS8 | PARODD | CMSPAR | CREAD;
  t.ospeed = 38400;
  const TCommSettings s = SettingsFromTermios(t);
  EXPECT_EQ(s.Parity, 0);
  EXPECT_EQ(s.ByteSize, 8);
  // Code 0, one stop bit, because CSTOPB is not set.
  EXPECT_EQ(s.StopBits, 0);
  EXPECT_EQ(s.BaudRate, 38400u);
}

}  // namespace
}  // namespace marlix
