// The Port menu on the real window: Ctrl+Shift+D lets the line go and takes it again, keys typed
// meanwhile stay in the program, and the status line's modem lights follow a device that has
// modem lines and are greyed, with the reason, on one that has none. Deadlines only keep a
// broken build from hanging.

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "console_commands.h"
#include "gui_support.h"
#include "mnemonics.h"
#include "modem_device.h"
#include "port_menu.h"

namespace marlix::test {
namespace {

/** What another program gets when it opens the path now: an id (closed at once) or the code. */
int16_t OpenElsewhere(const std::string& path) {
  TCommDevices other;
  const int16_t id = other.OpenComm(path, 4096, 128);
  // Codes are negative, so only ids from 0 up are closed. An id left open here would make the
  // window's next connection find the device in use.
  if (id >= 0) other.CloseComm(id);
  return id;
}

// Shortcuts are delivered only to an active window, so the tests that press one begin here.
void Activate(TMarlixWindow* window) {
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window, kEventDeadlineMs));
}

// The key goes to the console widget and not to the menu's action, so a test also covers the way
// from the widget that has the typing to the shortcut.
void CtrlShift(TMarlixWindow* window, Qt::Key key) {
  QTest::keyClick(window->Console(), key, Qt::ControlModifier | Qt::ShiftModifier);
}

// std::count gives a signed number. The cast lets the result be compared with unsigned literals
// such as 1u.
size_t Count(const std::vector<std::string>& texts, const std::string& text) {
  return static_cast<size_t>(std::count(texts.begin(), texts.end(), text));
}

// Adds short names for what these tests ask of the window. The window, the board's pseudo-terminal
// and the recording desktop come from the base fixture.
class PortMenuTest : public ConsoleWindowTest {
 protected:
  // Looks only at the latest status text, so it must be asked before another action writes its
  // own. With no text yet it is false.
  bool StatusIs(const std::string& text) const { return !desktop.status.empty() && desktop.status.back() == text; }
  TPortControls& Controls() const { return *window->PortControls(); }
  std::string ConnectText() const { return Controls().ConnectAction()->text().toStdString(); }
};

TEST_F(PortMenuTest, StandsAfterViewWithEntriesOfTheirOwnMnemonics) {
  const QList<QAction*> bar = window->menuBar()->actions();
  // Guards the index from the end in the next line, which would be out of range with fewer than
  // two menus.
  ASSERT_GE(bar.size(), 2);
  EXPECT_EQ(bar[bar.size() - 2]->text(), "Vie&w");
  EXPECT_EQ(bar.back()->text(), "&Port");
  ASSERT_EQ(bar.back()->menu(), Controls().Menu());
  // The part after the tab is what Qt shows as the entry's shortcut, so it belongs to the text
  // compared.
  EXPECT_EQ(ConnectText(), "Dis&connect\tCtrl+Shift+D") << "the line is open";
  // Compared with an empty list and not by size, so that a failure prints the entries that clash.
  EXPECT_EQ(MnemonicClashes(EntryTexts(Controls().Menu())), std::vector<std::string>{});
}

TEST_F(PortMenuTest, CtrlShiftDLetsTheDeviceGoKeepsTypedKeysAndTakesItAgain) {
  Activate(window);
  const std::string path = board.SlavePath();
  // Proves first that the window holds the device. Without this the success of the same probe
  // after the disconnection would show nothing.
  ASSERT_EQ(OpenElsewhere(path), kCommInUse);

  CtrlShift(window, Qt::Key_D);
  EXPECT_TRUE(StatusIs("Disconnected: " + path)) << desktop.status.back();
  EXPECT_FALSE(window->Line().IsOpen());
  // A line let go on purpose must not be taken for one that was lost, or the window would fetch
  // the device back from the program that has it now.
  EXPECT_FALSE(window->Port().RetriesLine());
  EXPECT_GE(OpenElsewhere(path), 0) << "another program may have the device now";
  // The status text is checked at once, but the entry's text is given time, since it may follow
  // only when the controls are next brought up to date.
  EXPECT_TRUE(WaitUntil([&] { return ConnectText() == "&Connect\tCtrl+Shift+D"; })) << ConnectText();

  // Typed keys are not sent, and that is told once.
  Type(console, 'x');
  // The second key is there to show that the message is not repeated for each key.
  Type(console, 'y');
  ASSERT_TRUE(WaitUntil([&] { return Count(desktop.status, TConsoleCommands::NotSentText(path)) > 0; }));
  // Lets waiting events run, so that a second message would have arrived before the count is
  // taken.
  Spin();
  EXPECT_EQ(Count(desktop.status, TConsoleCommands::NotSentText(path)), 1u);

  CtrlShift(window, Qt::Key_D);
  EXPECT_TRUE(StatusIs("Connected: " + path + " 9600 8N1")) << desktop.status.back();
  ASSERT_TRUE(window->Line().IsOpen());
  EXPECT_TRUE(WaitUntil([&] { return ConnectText() == "Dis&connect\tCtrl+Shift+D"; })) << ConnectText();
  // No echo is awaited of what was not sent: the board's next byte shows.
  board.Send("A");
  EXPECT_TRUE(WaitUntil([&] { return console->Model().Text().ends_with("A"); })) << console->Model().Text();
  // Asked before 'z' is typed: x and y would show up here if they had been queued for the
  // reconnected line.
  EXPECT_EQ(SentUntilNow(), "") << "nothing typed while disconnected was kept for later";
  Type(console, 'z');
  EXPECT_EQ(SentUntilNow(), "z");
  // All of this is told in the status line. A message box would interrupt someone who only presses
  // a key.
  EXPECT_TRUE(desktop.messages.empty());

  // A second disconnection tells again, once.
  CtrlShift(window, Qt::Key_D);
  // The count covers the whole test: one message for x and y, one for q. Reaching 2 shows that
  // connecting again made the message due once more.
  Type(console, 'q');
  ASSERT_TRUE(WaitUntil([&] { return Count(desktop.status, TConsoleCommands::NotSentText(path)) == 2; }));
}

TEST_F(PortMenuTest, FlowControlEntriesChangeTheLineInForceAndShowIt) {
  // Found by its object name, so the test does not depend on the menu's place or on its translated
  // title.
  auto* flow = window->findChild<QMenu*>(QStringLiteral("FlowControlMenu"));
  ASSERT_NE(flow, nullptr);
  const QList<QAction*> entries = flow->actions();
  // The entries are used by position below: 0 is no flow control and 2 is XON/XOFF.
  ASSERT_EQ(entries.size(), 3);
  EXPECT_TRUE(entries[0]->isChecked()) << "no flow control by default";
  entries[2]->trigger();
  TCommSettings settings;
  // Asks the line itself, so the entry must have changed the open line and not just its own check
  // mark.
  ASSERT_TRUE(window->Line().CurrentSettings(settings));
  EXPECT_EQ(settings.Flow, TFlowControl::XonXoff);
  EXPECT_TRUE(StatusIs("Connected: " + board.SlavePath() + " 9600 8N1 XON/XOFF")) << desktop.status.back();
  EXPECT_TRUE(entries[2]->isChecked());
  // The entries exclude each other: checking one must take the mark from the other.
  EXPECT_FALSE(entries[0]->isChecked());
  entries[0]->trigger();
  ASSERT_TRUE(window->Line().CurrentSettings(settings));
  EXPECT_EQ(settings.Flow, TFlowControl::None);
  EXPECT_TRUE(entries[0]->isChecked());
}

// An open instrument locks the port. The same key is pressed with the instrument and without it,
// so that the second press proves the first was refused because of the instrument.
TEST_F(PortMenuTest, TheLineStaysWhileAnInstrumentHasIt) {
  class Idle : public TInstrumentPoll {
   public:
    // Does nothing, since only the presence of an instrument matters here and not its work.
    void Poll() override {}
  } instrument;
  Activate(window);
  window->SetOpenInstrument(&instrument);
  // Awaited, because the entries may be greyed only at the next update and not within the call
  // above.
  ASSERT_TRUE(WaitUntil([&] { return !Controls().ConnectAction()->isEnabled(); }));
  EXPECT_EQ(Controls().ConnectAction()->toolTip(), "The port cannot be changed while an instrument runs on it");
  EXPECT_FALSE(Controls().PortAction()->isEnabled());
  // A disabled action ignores its shortcut as well, so the line must still be open after the key.
  CtrlShift(window, Qt::Key_D);
  EXPECT_TRUE(window->Line().IsOpen());
  // Has to come before the end of the test: the window holds a plain pointer to a local object.
  window->SetOpenInstrument(nullptr);
  ASSERT_TRUE(WaitUntil([&] { return Controls().ConnectAction()->isEnabled(); }));
  CtrlShift(window, Qt::Key_D);
  EXPECT_FALSE(window->Line().IsOpen());
}

TEST_F(PortMenuTest, LightsFollowAModemAndItsEntriesSetItsOutputsAndBreak) {
  Activate(window);
  // The window lets its pseudo-terminal go before a scripted modem takes its place.
  window->Port().DisconnectLine();
  ModemRecord record;
  // The last argument is the state at the start: CTS, DTR and RTS on, the other lines off. The
  // expectations on the lights below follow from it.
  auto modem = std::make_unique<ModemDevice>(window->Line().Clock(), record, kModemCts | kModemDtr | kModemRts);
  // Attach takes the ownership, so this plain pointer is kept to play the board's side later. It
  // is good only while the device stays attached.
  ModemDevice* device = modem.get();
  ASSERT_GE(window->Line().Attach(std::move(modem)), 0);
  // Brings the lights up to date now, so the checks that follow need no waiting.
  Controls().Update();

  const auto lit = [&](uint8_t bit) { return TPortControls::Lit(Controls().Light(bit)); };
  for (const uint8_t bit : TPortControls::kLights) EXPECT_TRUE(Controls().Light(bit)->isEnabled());
  EXPECT_TRUE(lit(kModemCts));
  EXPECT_FALSE(lit(kModemDsr));
  EXPECT_FALSE(lit(kModemDcd));
  EXPECT_FALSE(lit(kModemRi));
  EXPECT_TRUE(lit(kModemDtr));
  EXPECT_TRUE(lit(kModemRts));
  EXPECT_EQ(Controls().Light(kModemCts)->toolTip(), "CTS (clear to send): on");
  EXPECT_TRUE(Controls().Polling());
  EXPECT_TRUE(Controls().DtrAction()->isEnabled());
  EXPECT_TRUE(Controls().DtrAction()->isChecked());

  // The board drops CTS and raises its carrier: the lights follow without being asked to.
  device->InputsFrom(window->Line().Clock().Now(), kModemDcd);
  EXPECT_TRUE(WaitUntil([&] { return lit(kModemDcd) && !lit(kModemCts); }));

  // DTR was checked, so triggering the entry turns it off.
  Controls().DtrAction()->trigger();
  ASSERT_FALSE(record.outputs.empty());
  // The pair is the lines to change and their new state. RTS is not in the first part, so it stays
  // as it was, which its light confirms below.
  EXPECT_EQ(record.outputs.back(), std::make_pair(uint8_t{kModemDtr}, uint8_t{0}));
  EXPECT_FALSE(lit(kModemDtr));
  EXPECT_FALSE(Controls().DtrAction()->isChecked());
  EXPECT_TRUE(lit(kModemRts));

  // The break is begun at the key and ended by the window's timer, the window free meanwhile;
  // the key again while it is on does nothing.
  CtrlShift(window, Qt::Key_B);
  EXPECT_EQ(record.breakStates, std::vector<bool>{true});
  EXPECT_TRUE(Controls().Breaking());
  CtrlShift(window, Qt::Key_B);
  EXPECT_EQ(record.breakStates, std::vector<bool>{true});
  // The second entry comes from the window's timer, so the event loop has to run until it is
  // there.
  ASSERT_TRUE(WaitUntil([&] { return record.breakStates.size() == 2; }));
  EXPECT_EQ(record.breakStates, (std::vector<bool>{true, false}));
  EXPECT_FALSE(Controls().Breaking());
  EXPECT_TRUE(record.breaks.empty()) << "nothing blocked for the break";
  EXPECT_TRUE(StatusIs("Break sent (250 ms)")) << desktop.status.back();

  // Without a device nothing is asked any more.
  window->Line().CloseBoardPort();
  Controls().Update();
  EXPECT_FALSE(Controls().Polling()) << "nothing is asked any more";
  EXPECT_FALSE(Controls().Light(kModemCts)->isEnabled());
  EXPECT_EQ(Controls().Light(kModemCts)->toolTip(), "not connected");
}

// The order of the two ends matters: the disconnection has to end the break while it still has the
// device, and the timer that fires later must then leave things alone.
TEST_F(PortMenuTest, ABreakIsEndedWhenTheLineIsLetGoDuringIt) {
  Activate(window);
  window->Port().DisconnectLine();
  ModemRecord record;
  ASSERT_GE(window->Line().Attach(std::make_unique<ModemDevice>(window->Line().Clock(), record)), 0);
  Controls().Update();
  CtrlShift(window, Qt::Key_B);
  ASSERT_EQ(record.breakStates, std::vector<bool>{true});
  window->Port().DisconnectLine();
  // Checked without waiting, so the end of the break must come from DisconnectLine itself and not
  // from the timer.
  EXPECT_EQ(record.breakStates, (std::vector<bool>{true, false})) << "the device is not let go in a break";
  // The timer finds nothing left to end.
  ASSERT_TRUE(WaitUntil([&] { return !Controls().Breaking(); }));
  // Still two entries: the timer added no second end of the break.
  EXPECT_EQ(record.breakStates, (std::vector<bool>{true, false}));
  EXPECT_FALSE(StatusIs("Break sent (250 ms)"));
}

TEST_F(PortMenuTest, ADeviceWithoutABreakStateOfItsOwnIsGivenAWholeBreak) {
  Activate(window);
  window->Port().DisconnectLine();
  ModemRecord record;
  // Makes the scripted device one that cannot switch a break on and off, so the line has to ask it
  // for a break of a given length.
  record.setBreak = false;
  ASSERT_GE(window->Line().Attach(std::make_unique<ModemDevice>(window->Line().Clock(), record)), 0);
  Controls().Update();
  CtrlShift(window, Qt::Key_B);
  // Checked right after the key: the whole break is over within the key's handling, so no timer is
  // left running and Breaking is false at once.
  EXPECT_EQ(record.breaks, std::vector<int>{TBoardLine::kBreakMs});
  EXPECT_FALSE(Controls().Breaking());
  EXPECT_TRUE(StatusIs("Break sent (250 ms)")) << desktop.status.back();
}

// Starts its windows itself, because each test needs another port in the ini file.
class PortLightsTest : public GuiTest {};

TEST_F(PortLightsTest, AreGreyedWithTheReasonWhereTheDeviceHasNoModemLines) {
  // Made before the table, which takes its path, and kept open through both cases.
  PtyMaster board;
  ASSERT_TRUE(board.Ok());
  struct Case {
    const char* name;
    std::string port;
    std::string reason;
  } const cases[] = {
      {"the built-in emulator", "SIM", "the built-in emulator has no modem lines and takes no break"},
      {"a pseudo-terminal", board.SlavePath(), "a pseudo-terminal has no modem lines"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMarlixWindow* window = Start(PortIni(c.port));
    ASSERT_TRUE(window->Line().IsOpen()) << desktop.status.back();
    TPortControls& controls = *window->PortControls();
    // The reason is awaited first, since the lights and entries below take their tool tips from
    // it.
    ASSERT_TRUE(WaitUntil([&] { return controls.ModemWatch().View().Missing == c.reason; }))
        << controls.ModemWatch().View().Missing;
    for (const uint8_t bit : TPortControls::kLights) {
      QLabel* light = controls.Light(bit);
      ASSERT_NE(light, nullptr);
      EXPECT_FALSE(light->isEnabled()) << light->text().toStdString();
      EXPECT_FALSE(TPortControls::Lit(light));
      EXPECT_EQ(light->toolTip().toStdString(), c.reason);
    }
    // The lights are greyed but not hidden, so their tool tips can still be read.
    EXPECT_TRUE(controls.Lights()->isVisible());
    for (QAction* entry : {controls.BreakAction(), controls.DtrAction(), controls.RtsAction()}) {
      EXPECT_FALSE(entry->isEnabled()) << entry->text().toStdString();
      EXPECT_EQ(entry->toolTip().toStdString(), c.reason);
    }
    // A device without modem lines can still be let go, so this entry stays out of the greying.
    EXPECT_TRUE(controls.ConnectAction()->isEnabled());
    EXPECT_FALSE(controls.Polling()) << "nothing to ask";
    // Each case starts a window of its own, so this one is closed before the next Start.
    window->CloseWindow();
  }
}

TEST_F(PortLightsTest, DisconnectStopsTheRetriesOfAMissingPortAndConnectStartsThem) {
  // In the test's own working directory, which Start makes.
  const std::string missing = (std::filesystem::current_path() / "absent").string();
  TMarlixWindow* window = Start(PortIni(missing));
  // Waits for the state in which the port was not found and is being tried again. Only then is
  // there something for the key to stop.
  ASSERT_TRUE(WaitUntil([&] { return window->Port().RetriesLine(); }));
  Activate(window);
  CtrlShift(window, Qt::Key_D);
  EXPECT_FALSE(window->Port().RetriesLine());
  EXPECT_EQ(desktop.status.back(), "Disconnected: " + missing);

  CtrlShift(window, Qt::Key_D);
  EXPECT_TRUE(window->Port().RetriesLine());
  // Connect succeeds in nothing yet: the path is still absent, so the status tells of waiting
  // where an existing device would give "Connected".
  EXPECT_EQ(desktop.status.back(), "Waiting for " + missing + " (not found)");
}

}  // namespace
}  // namespace marlix::test
