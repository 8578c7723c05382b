// What the instruments keep between openings: read from the configuration's Key=Value text
// with every value that its setting cannot take left at the default, written back into a file
// whose other lines stay, and read again as it was written.

#include "instrument_settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "env_var.h"
#include "named_case.h"
#include "scratch_dir.h"

namespace marlix {
namespace {

// The kept defaults are compared with freshly built models, so changing a default on one side
// alone fails here. A file that does not exist must give the same settings as empty text.
TEST(InstrumentSettings, NothingKeptReadsAsTheInstrumentsOpenWithout) {
  const TInstrumentSettings none = TInstrumentSettings::FromText("");
  EXPECT_FALSE(none.RememberSettings);
  EXPECT_EQ(none.Trace, TraceStyle::Dots);
  EXPECT_EQ(none.Scope, TScopeKept{});
  const ScopeModel scope;
  EXPECT_EQ(none.Scope.SweepMs, scope.SweepMs);
  EXPECT_EQ(none.Scope.VertStep, scope.VertStep);
  EXPECT_EQ(none.Scope.InputPort, scope.InputPort);
  const SpectrumModel spectrum;
  EXPECT_EQ(none.Spectrum.SpanStep, spectrum.SpanStep);
  EXPECT_EQ(none.FuncGen.AmplPosition, kInitialPosition);
  EXPECT_EQ(none.FuncGen.FreqPosition, kInitialPosition);
  EXPECT_EQ(LoadInstrumentSettings("/nonexistent/instruments.ini"), TInstrumentSettings{});
}

TEST(InstrumentSettings, ReadsEveryKeptValue) {
  std::vector<std::string> rejected;
  const TInstrumentSettings s = TInstrumentSettings::FromText(
      "; kept by the instruments\n"
      "RememberSettings=1\nTraceStyle=Lines\n"
      "ScopeSweepMs=1\nScopeVertStep=8\nScopeTriggerLevel=-3000\nScopeSlope=Negative\nScopeAutoTrigger=0\n"
      "ScopeInput=6\n"
      "SpectrumSpanStep=200\nSpectrumVertStep=4\nSpectrumAmplitude=Log\nSpectrumPersistence=MaxHold\n"
      "SpectrumInput=0\n"
      "FuncGenWaveform=2\nFuncGenAmplPosition=24576\nFuncGenFreqPosition=8192\n",
      &rejected);
  // The message is evaluated only when the check fails, so front() is never called on an empty
  // list.
  EXPECT_TRUE(rejected.empty()) << rejected.front();
  EXPECT_TRUE(s.RememberSettings);
  EXPECT_EQ(s.Trace, TraceStyle::Lines);
  // Values stand in the order of the struct's fields, so reordering those breaks these lines. The
  // two false values are the negative slope and the automatic trigger turned off.
  EXPECT_EQ(s.Scope, (TScopeKept{1, 8, -3000, false, false, 6}));
  EXPECT_EQ(s.Spectrum, (TSpectrumKept{200, 4, true, Persistence::MaxHold, 0}));
  EXPECT_EQ(s.FuncGen, (TFuncGenKept{2, 24576, 8192}));
}

struct RejectCase : test::NamedCase {
  // One Key=Value line. It needs its "=", because the test takes the text before it as the key
  // that must be reported.
  const char* line;
};

class KeptValueRefused : public ::testing::TestWithParam<RejectCase> {};

TEST_P(KeptValueRefused, LeavesItsSettingAtTheDefaultAndNamesTheKey) {
  std::vector<std::string> rejected;
  const std::string line = GetParam().line;
  const TInstrumentSettings s = TInstrumentSettings::FromText(line + "\n", &rejected);
  // Comparing the whole struct also shows that a refused value does not spill into another
  // setting.
  EXPECT_EQ(s, TInstrumentSettings{});
  ASSERT_EQ(rejected.size(), 1u);
  EXPECT_EQ(rejected[0], line.substr(0, line.find('=')));
}

// Values are refused, not rounded or cut short: "10ms" is not read as 10, and a level of 1500 is
// not moved to a neighbouring step. Range ends count too, as input 7 is accepted elsewhere in
// these tests and 8 is refused here.
INSTANTIATE_TEST_SUITE_P(
    Values, KeptValueRefused,
    ::testing::Values(RejectCase{{"SweepOffTheLadder"}, "ScopeSweepMs=3"},
                      RejectCase{{"SweepNotANumber"}, "ScopeSweepMs=10ms"},
                      RejectCase{{"VertStepOffTheLadder"}, "ScopeVertStep=3"},
                      RejectCase{{"LevelOffItsSteps"}, "ScopeTriggerLevel=1500"},
                      RejectCase{{"LevelBeyondItsRange"}, "ScopeTriggerLevel=33000"},
                      RejectCase{{"SlopeUnknown"}, "ScopeSlope=Up"},
                      RejectCase{{"InputBeyondSeven"}, "ScopeInput=8"},
                      RejectCase{{"InputNegative"}, "SpectrumInput=-1"},
                      RejectCase{{"SpanOffTheLadder"}, "SpectrumSpanStep=7"},
                      RejectCase{{"PersistenceUnknown"}, "SpectrumPersistence=Hold"},
                      RejectCase{{"WaveformBeyondThree"}, "FuncGenWaveform=4"},
                      RejectCase{{"AmplitudeAboveTheBar"}, "FuncGenAmplPosition=0"},
                      RejectCase{{"FrequencyBelowTheBar"}, "FuncGenFreqPosition=32641"},
                      RejectCase{{"NumberTooLarge"}, "FuncGenFreqPosition=99999999999"},
                      RejectCase{{"RememberNotAFlag"}, "RememberSettings=yes"},
                      RejectCase{{"TraceUnknown"}, "TraceStyle=Bars"}),
    test::CaseName());

TEST(InstrumentSettings, SavedBesideOtherLinesAndReadBackAsWritten) {
  const test::ScratchDir dir;
  // Stops before anything is written if the scratch directory could not be made, since the path
  // below is built on it.
  ASSERT_FALSE(dir.Path().empty());
  // The test does not create the "marlix" directory itself, so the first save has to cope with it
  // being absent.
  const std::string path = (dir / "marlix" / kInstrumentSettingsFileName).string();
  TInstrumentSettings s;
  std::string detail;
  ASSERT_TRUE(SaveInstrumentSettings(path, s, &detail)) << detail;
  EXPECT_EQ(LoadInstrumentSettings(path), s);

  // A comment and a key of its own that someone added stay where they are.
  {
    // The inner block closes the stream, so the added lines are in the file before the next save
    // reads it. Append mode keeps the lines already saved.
    std::ofstream out(path, std::ios::app);
    out << "; mine\nOther=1\n";
  }
  // Every group changes before the second save, so values left over from the first would show when
  // read back. Several lie at an end of their range, such as inputs 0 and 7, which must be
  // accepted on reading.
  s.RememberSettings = true;
  s.Trace = TraceStyle::Lines;
  s.Scope = {5000, 1, 32000, false, true, 0};
  s.Spectrum = {10000, 8, true, Persistence::Integrate, 7};
  s.FuncGen = {3, kAmplLastPosition, kFreqFirstPosition};
  ASSERT_TRUE(SaveInstrumentSettings(path, s, &detail)) << detail;
  EXPECT_EQ(LoadInstrumentSettings(path), s);
  std::ifstream in(path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The two keys must still be neighbours with their new values, which shows that a save rewrites
  // lines where they stand.
  EXPECT_NE(text.find("RememberSettings=1\nTraceStyle=Lines\n"), std::string::npos) << text;
  EXPECT_NE(text.find("; mine\nOther=1\n"), std::string::npos) << text;
  // Had the save added a new line and left the old one, the first save's "RememberSettings=0"
  // would still be found.
  EXPECT_EQ(text.find("RememberSettings=0"), std::string::npos) << "each key once: " << text;
}

TEST(InstrumentSettings, TheFileIsInTheUsersConfigurationDirectory) {
  {
    // The block ends this setting of the variable before the same one is set again below.
    const test::EnvVar config("XDG_CONFIG_HOME", "/srv/cfg");
    EXPECT_EQ(InstrumentSettingsPath(), "/srv/cfg/marlix/instruments.ini");
  }
  // With no XDG_CONFIG_HOME the path is built from HOME with ".config" added, so HOME is set as
  // well to keep the result independent of who runs the test.
  const test::EnvVar config("XDG_CONFIG_HOME", nullptr);
  const test::EnvVar home("HOME", "/home/u");
  EXPECT_EQ(InstrumentSettingsPath(), "/home/u/.config/marlix/instruments.ini");
}

}  // namespace
}  // namespace marlix
