// The request the configuration makes: FlowControl read into the line's settings, and a value
// that is none of the three told by name while everything else is read as written.

#include "port_request.h"

#include <gtest/gtest.h>

#include <string>

#include "ini_table.h"
#include "named_case.h"

namespace marlix {
namespace {

// The baud rate, data bits, parity and stop bits all differ from the default 9600 8N1, so a
// request that fell back to the defaults would show. The last line ends in a newline because each
// case appends its own lines directly.
const std::string kPort = "CommPort=/dev/ttyUSB0\nBaudRate=19200\nBitsPerWord=7\nParity=2\nNumberStopBits=2\n";

struct FlowCase : test::NamedCase {
  std::string lines;  // what follows the port's five keys
  TFlowControl flow;
  std::string notices;
};

// An unknown word gives no flow control and a notice, never a refusal. In the last case the Editor
// value of 60 letters is one over the limit of 59, which shows that the table's own notices come
// first and that a comma joins them.
const FlowCase kFlowCases[] = {
    {"Absent", "", TFlowControl::None, ""},
    {"None", "FlowControl=none\n", TFlowControl::None, ""},
    {"RtsCts", "FlowControl=rtscts\n", TFlowControl::RtsCts, ""},
    {"XonXoff", "FlowControl=xonxoff\n", TFlowControl::XonXoff, ""},
    {"AnyCase", "FlowControl=RtsCts\n", TFlowControl::RtsCts, ""},
    {"WithAComment", "FlowControl=xonxoff ; the board's monitor sends XOFF\n", TFlowControl::XonXoff, ""},
    {"TheFirstEntryCounts", "FlowControl=rtscts\nFlowControl=xonxoff\n", TFlowControl::RtsCts, ""},
    {"AnUnknownWord", "FlowControl=hardware\n", TFlowControl::None,
     "FlowControl=hardware is not none, rtscts or xonxoff; no flow control is used"},
    {"ANumber", "FlowControl=1\n", TFlowControl::None,
     "FlowControl=1 is not none, rtscts or xonxoff; no flow control is used"},
    {"ALongerWord", "FlowControl=rtsctsx\n", TFlowControl::None,
     "FlowControl=rtsctsx is not none, rtscts or xonxoff; no flow control is used"},
    {"BehindTheTablesOwnNotices", "Editor=" + std::string(60, 'e') + "\nFlowControl=xon/xoff\n", TFlowControl::None,
     "Editor cut to 59 characters, FlowControl=xon/xoff is not none, rtscts or xonxoff; no flow control is used"},
};

class FlowTable : public ::testing::TestWithParam<FlowCase> {};

TEST_P(FlowTable, IsReadIntoTheSettingsAndABadValueIsNamed) {
  const FlowCase& c = GetParam();
  const TPortRequest request = PortRequestOf(TIniTable::FromText(kPort + c.lines));
  EXPECT_EQ(request.Settings.Flow, c.flow);
  EXPECT_EQ(request.Notices, c.notices);
  // Nothing else of the request is lost to a bad value.
  EXPECT_EQ(request.CommPort, "/dev/ttyUSB0");
  EXPECT_EQ(request.Settings.BaudRate, 19200u);
  EXPECT_EQ(request.Settings.ByteSize, 7);
  EXPECT_EQ(request.Settings.Parity, 2);
  EXPECT_EQ(request.Settings.StopBits, 2);
  EXPECT_EQ(request.Refused, "") << "the port is opened all the same";
}

INSTANTIATE_TEST_SUITE_P(PortRequest, FlowTable, ::testing::ValuesIn(kFlowCases), test::CaseName());

TEST(PortRequest, FlowControlWordsReadBackAsWritten) {
  for (const TFlowControl flow : {TFlowControl::None, TFlowControl::RtsCts, TFlowControl::XonXoff}) {
    // Starts on a value that is none of the three, so the comparison below holds only if
    // FlowControlOf really wrote its result.
    TFlowControl back = static_cast<TFlowControl>(7);
    ASSERT_TRUE(FlowControlOf(FlowControlKey(flow), &back)) << FlowControlKey(flow);
    EXPECT_EQ(back, flow);
  }
  // Shared by all the bad words, so a write by any one of them shows.
  TFlowControl kept = TFlowControl::XonXoff;
  // The match is on the whole word and nothing is trimmed here: blanks around a value must be gone
  // before it reaches FlowControlOf. The slashed form that resembles the settings text is no key
  // either.
  for (const char* bad : {"", "xon", "rts/cts", " none", "none "}) {
    EXPECT_FALSE(FlowControlOf(bad, &kept)) << '"' << bad << '"';
    EXPECT_EQ(kept, TFlowControl::XonXoff) << "left as it was";
  }
}

TEST(PortRequest, TheSettingsTextNamesFlowControlOnlyWhenThereIsSome) {
  // Four values leave Flow at its default, and the text then ends after the stop bits.
  TLineSettings s{9600, 8, 0, 0};
  EXPECT_EQ(CommSettingsText(s), "9600 8N1");
  s.Flow = TFlowControl::RtsCts;
  EXPECT_EQ(CommSettingsText(s), "9600 8N1 RTS/CTS");
  // Parity code 2 prints as E and stop bits code 2 as 2, hence 7E2.
  s = TLineSettings{115200, 7, 2, 2, TFlowControl::XonXoff};
  EXPECT_EQ(CommSettingsText(s), "115200 7E2 XON/XOFF");
  // One past the known codes; the cast lets it through, so SettingsRefusal has to catch it.
  s.Flow = static_cast<TFlowControl>(3);
  EXPECT_EQ(SettingsRefusal(s), "flow control code 3 is unknown");
}

}  // namespace
}  // namespace marlix
