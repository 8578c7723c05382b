// The oscilloscope on the emulated board (CommPort=SIM, a real pseudo-terminal): recurrent
// sweep draws one frame after another, and the console has the line again after Exit.
// Deadlines only keep a broken build from hanging.

#include <algorithm>
#include <cstdlib>
#include <string>

#include "controls_menu.h"
#include "dialog_controls.h"
#include "gui_support.h"
#include "modal_watch.h"
#include "scope_dialog.h"

namespace marlix::test {
namespace {

class ScopeOnTheEmulatedBoard : public GuiTest {};

TEST_F(ScopeOnTheEmulatedBoard, RecurrentSweepDrawsTheSineOfRecv1FrameAfterFrame) {
  TMarlixWindow* window = Start(
      "CommPort=SIM\nBaudRate=115200\nBitsPerWord=8\nParity=0\nNumberStopBits=0\n");
  ASSERT_GE(window->Line().Id(), 0);
  const size_t consoleBefore = window->Console()->Model().Text().size();
  bool ran = false;
  OnModal watch([&](QWidget* modal) {
    auto* scope = qobject_cast<TScopeDialog*>(modal);
    ASSERT_NE(scope, nullptr);
    ran = true;
    for (int i = 0; i < 3; ++i) Click(scope, kScopeSweepDown);  // 1 ms a division: one period of 1 kHz a division
    EXPECT_EQ(scope->SweepText->text().toStdString(), "  1 ms/div");
    Click(scope, kScopeStart);
    EXPECT_TRUE(WaitUntil([&] { return scope->FramesDrawn() >= 4; }))
        << "frames drawn: " << scope->FramesDrawn();

    const std::vector<ScopeSample>& frame = scope->LastFrame();
    ASSERT_EQ(frame.size(), 512u);
    const auto [low, high] = std::minmax_element(frame.begin(), frame.end(),
                                                 [](const ScopeSample& a, const ScopeSample& b) { return a.Value < b.Value; });
    // 1 V peak to peak at 0.4 V a division: 0.5 V is 20437 counts either side of 0.
    EXPECT_NEAR(SampleVolts(high->Value, 2), 0.5, 0.05);
    EXPECT_NEAR(SampleVolts(low->Value, 2), -0.5, 0.05);
    // 64 samples a division make one period of the sine.
    int worst = 0;
    for (size_t i = 0; i + 64 < frame.size(); ++i) worst = std::max(worst, std::abs(frame[i].Value - frame[i + 64].Value));
    EXPECT_LT(worst, 800) << "not a steady period of 64 samples";
    int green = 0;
    for (int x = 64; x < 576; ++x)
      for (int y = 10; y <= 310; ++y) green += scope->Canvas().Pixel(x, y) == kPlotGreen;
    EXPECT_EQ(green, 512) << "one point a sample, the earlier frames erased";
    Click(scope, kScopeExit);
  });
  ASSERT_TRUE(window->Dispatch(kCmScope));
  EXPECT_TRUE(ran);
  EXPECT_EQ(window->OpenInstrument(), nullptr);
  EXPECT_TRUE(desktop.messages.empty());
  // The board is back at its monitor, and what it says reaches the console again.
  EXPECT_TRUE(WaitUntil([&] { return window->Console()->Model().Text().find("Marlix>", consoleBefore) != std::string::npos; }))
      << window->Console()->Model().Text();
}

}  // namespace
}  // namespace marlix::test
