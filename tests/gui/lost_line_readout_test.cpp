// Every instrument's window title while its line is lost and after it is back: the board's end
// of a pseudo-terminal goes away under an open instrument, and a new one is served under the
// configured link. Deadlines only keep a broken build from hanging.

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "controls_menu.h"
#include "dialog_controls.h"
#include "gui_support.h"
#include "modal_watch.h"
#include "named_case.h"

namespace marlix::test {
namespace {

struct Instrument : NamedCase {
  uint16_t command;
  const char* handshake;  // what the board receives when the instrument opens
  int exitId;
};

class LostLineReadoutTest : public GuiTest, public ::testing::WithParamInterface<Instrument> {
 protected:
  /** Points the configured link at the board's current slave. */
  void Serve() {
    board = std::make_unique<PtyMaster>();
    ASSERT_TRUE(board->Ok());
    std::filesystem::remove(link);
    std::filesystem::create_symlink(board->SlavePath(), link);
  }
  bool StatusIs(const std::string& text) const { return !desktop.status.empty() && desktop.status.back() == text; }

  const std::string link = (std::filesystem::current_path() / "board").string();
  std::unique_ptr<PtyMaster> board;
};

TEST_P(LostLineReadoutTest, TheTitleSaysTheLineIsLostUntilItIsBack) {
  const Instrument& c = GetParam();
  Serve();
  TMarlixWindow* window = Start(PortIni(link));
  ASSERT_GE(window->Line().Id(), 0);
  board->Send("Marlix> ");
  bool ran = false;
  OnModal watch([&](QWidget* dialog) {
    ran = true;
    EXPECT_EQ(board->Receive(3).substr(0, 3), c.handshake);
    const QString caption = dialog->windowTitle();
    const QString lost = caption + QString::fromStdString(" \u2014 Connection lost: " + link + " (the line hung up)");

    board->Close();
    EXPECT_TRUE(WaitUntil([&] { return dialog->windowTitle() == lost; })) << dialog->windowTitle().toStdString();

    Serve();
    EXPECT_TRUE(WaitUntil([&] { return StatusIs("Connected: " + link + " 9600 8N1"); })) << desktop.status.back();
    EXPECT_TRUE(WaitUntil([&] { return dialog->windowTitle() == caption; })) << dialog->windowTitle().toStdString();
    Click(dialog, c.exitId);
  });
  ASSERT_TRUE(window->Dispatch(c.command));
  EXPECT_TRUE(ran);
  EXPECT_EQ(board->Receive(1), "R") << "Exit goes out on the line found again";
  EXPECT_TRUE(desktop.messages.empty()) << desktop.messages[0].text;
}

INSTANTIATE_TEST_SUITE_P(Instruments, LostLineReadoutTest,
                         ::testing::Values(Instrument{"Oscilloscope", kCmScope, "RP1", kScopeExit},
                                           Instrument{"SpectrumAnalyzer", kCmSpectrum, "RP2", kSpectrumExit},
                                           Instrument{"FunctionGenerator", kCmFuncGen, "RP3", kFuncGenExit}),
                         CaseName());

}  // namespace
}  // namespace marlix::test
