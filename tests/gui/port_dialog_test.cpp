// The Port dialog on the real window: opened from the status line's port field or by
// Ctrl+Shift+P, switching the line between real pseudo-terminals, waiting for a port that is
// missing or held, and saving the choice into the configuration file. Deadlines only keep a
// broken build from hanging.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "board_line.h"
#include "controls_menu.h"
#include "dialog_controls.h"
#include "file_text.h"
#include "gui_support.h"
#include "mnemonics.h"
#include "modal_watch.h"
#include "port_dialog.h"
#include "scope_dialog.h"
#include "slave_rate.h"
#include "test_texts.h"
#include "window_handle.h"

namespace marlix::test {
namespace {

namespace fs = std::filesystem;

/** A directory of the test's own beside the working one, removed at the end. */
class TempDir {
 public:
  // mkdtemp fills in the X's of its argument in place, which is why the pattern is a writable
  // array and not a pointer to a literal. When it fails, path_ stays empty.
  TempDir() {
    char pattern[] = "/tmp/marlix-port-XXXXXX";
    if (::mkdtemp(pattern)) path_ = pattern;
  }
  // An empty path_ means that no directory was made, so there is nothing to remove. The error_code
  // overload keeps a failed removal from throwing out of the destructor. remove_all deletes
  // symbolic links themselves and does not follow them, so the terminals that the tests link to
  // from here are left alone.
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Finds the status line's port field by its object name; null when there is no such child, which
// the callers check.
QToolButton* PortButton(TMarlixWindow* window) {
  return window->statusBar()->findChild<QToolButton*>(QStringLiteral("PortButton"));
}

// Looks a control up by both object name and type: a child with the right name but another class
// gives null, just as a missing one does.
template <class W>
W* Control(QWidget* dialog, const char* name) {
  return dialog->findChild<W*>(QString::fromLatin1(name));
}

/** Replaces what a combo box's field holds by typing, as the user does. */
void TypeInto(QComboBox* box, const std::string& text) {
  // Only an editable combo box has a line edit. Ctrl+A selects the old text so that the first
  // accepted key replaces it. The keys pass through the field's own checks one by one, so the
  // field may end up with less than was typed: "96x00" leaves "9600" in the baud rate.
  QLineEdit* edit = box->lineEdit();
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(edit, QString::fromStdString(text));
}

// Clicks with a mouse event instead of calling click(), so the button has to react as it does for
// a user. A failed ASSERT returns from this helper alone; the calling test runs on.
void Press(QWidget* dialog, const char* button) {
  auto* b = Control<QPushButton>(dialog, button);
  ASSERT_NE(b, nullptr) << button;
  QTest::mouseClick(b, Qt::LeftButton);
}

class PortDialogTest : public BoardWindowTest {
 protected:
  // Compares the latest status text only; earlier ones stay in desktop.status and do not count
  // here.
  bool StatusIs(const std::string& text) const { return !desktop.status.empty() && desktop.status.back() == text; }
  // The click returns while the dialog is still open, so a test can go on to work its controls.
  // The result is null when the button is missing or no dialog came up. The pointer must not be
  // used once the dialog has closed: Port().PortDialog() turns null then.
  TPortDialog* OpenDialog() {
    QToolButton* button = PortButton(window);
    if (!button) return nullptr;
    QTest::mouseClick(button, Qt::LeftButton);
    return window->Port().PortDialog();
  }
};

// Opens the dialog both ways in turn. The first has to be gone before the second, or the check
// after the shortcut would find the old dialog and prove nothing.
TEST_F(PortDialogTest, ThePortFieldAndCtrlShiftPOpenItOnTheLinesSettings) {
  QToolButton* button = PortButton(window);
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->autoRaise()) << "a flat button";
  EXPECT_TRUE(button->isEnabled());
  TPortDialog* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->windowTitle(), "Port");
  EXPECT_EQ(Control<QComboBox>(dialog, "PortName")->currentText().toStdString(), board.SlavePath());
  EXPECT_EQ(Control<QComboBox>(dialog, "BaudRate")->currentText(), "9600");
  EXPECT_EQ(Control<QComboBox>(dialog, "DataBits")->currentText(), "8");
  EXPECT_EQ(Control<QComboBox>(dialog, "Parity")->currentText(), "None");
  EXPECT_EQ(Control<QComboBox>(dialog, "StopBits")->currentText(), "1");
  Press(dialog, "Cancel");
  ASSERT_TRUE(WaitUntil([&] { return window->Port().PortDialog() == nullptr; }));
  EXPECT_GE(window->Line().Id(), 0) << "Cancel leaves the line as it was";

  // Qt matches a shortcut against the active window, so the main window must be active again after
  // the dialog. The key goes to the console, the place where an unhandled key could end up as
  // input for the board.
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window, kEventDeadlineMs));
  QTest::keyClick(window->Console(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_NE(window->Port().PortDialog(), nullptr);
  EXPECT_TRUE(window->Port().PortDialog()->isVisible());
  EXPECT_EQ(board.SentAndNotTaken(window->Line()), "") << "the key opens the dialog and sends the board nothing";
  Press(window->Port().PortDialog(), "Cancel");
}

TEST_F(PortDialogTest, EveryLabelAndButtonHasAMnemonicOfItsOwn) {
  TPortDialog* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  const std::vector<QString> texts = ControlTexts(dialog);
  // Seven is a lower limit, so further buttons may have a mnemonic too, as long as it clashes with
  // none. Comparing with an empty list, instead of asking for its size, makes a failure print the
  // clashing texts.
  size_t withMnemonic = 0;
  for (const QString& text : texts) withMnemonic += MnemonicOf(text).isNull() ? 0 : 1;
  EXPECT_GE(withMnemonic, 7u) << "the five fields, Connect and Save as default";
  EXPECT_EQ(MnemonicClashes(texts), std::vector<std::string>{});
  // A label's mnemonic goes to its field.
  for (const QLabel* label : dialog->findChildren<QLabel*>())
    if (!MnemonicOf(label->text()).isNull()) {
      // Qt gives a label's Alt+letter to its buddy; without one the key would lead nowhere.
      EXPECT_NE(label->buddy(), nullptr) << label->text().toStdString();
    }
  Press(dialog, "Cancel");
}

// A second pseudo-terminal plays the other board. The switch is checked from three sides: the
// window's status, the terminal's own settings, and bytes that travel both ways.
TEST_F(PortDialogTest, ConnectSwitchesToAnotherBoardWithTheNewSettings) {
  PtyMaster other;
  ASSERT_TRUE(other.Ok());
  TPortDialog* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  TypeInto(Control<QComboBox>(dialog, "PortName"), other.SlavePath());
  TypeInto(Control<QComboBox>(dialog, "BaudRate"), "115200");
  // A pseudo-terminal carries the rate and the stop bits; its data bits stay 8.
  QTest::keyClick(Control<QComboBox>(dialog, "StopBits"), Qt::Key_End);
  Press(dialog, "Connect");
  EXPECT_TRUE(WaitUntil([&] { return window->Port().PortDialog() == nullptr; }));

  ASSERT_GE(window->Line().Id(), 0) << desktop.status.back();
  // "8N2" is eight data bits, no parity and two stop bits: End picked the last entry of the stop
  // bits, the other two were left as the dialog offered them.
  EXPECT_TRUE(StatusIs("Connected: " + other.SlavePath() + " 115200 8N2")) << desktop.status.back();
  EXPECT_TRUE(desktop.messages.empty());
  EXPECT_FALSE(board.SlaveOpen()) << "the first board's line was let go";

  // Terminal settings belong to the terminal and not to a descriptor, so a second open of the
  // slave reads back what the window has set. O_NOCTTY keeps it from becoming the test's
  // controlling terminal.
  const int slave = ::open(other.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(slave, 0);
  termios t{};
  ASSERT_EQ(::tcgetattr(slave, &t), 0);
  EXPECT_EQ(TtyOutputRate(slave), 115200u);
  ::close(slave);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_NE(t.c_cflag & CSTOPB, 0u);
  EXPECT_EQ(t.c_cflag & PARENB, 0u);

  Type(window->Console(), 'x');
  EXPECT_EQ(other.Receive(1), "x");
  other.Send("xfrom the other board");  // the echo of the x first
  // The board's bytes reach the console through the event loop, so the text is waited for and not
  // read at once.
  EXPECT_TRUE(WaitUntil([&] {
    return window->Console()->Model().Text().find("from the other board") != std::string::npos;
  })) << window->Console()->Model().Text();
}

TEST_F(PortDialogTest, ConnectToAMissingPortTellsOnceThenWaitsForIt) {
  TempDir scratch;
  // Nothing exists at this path yet, so the first attempt must fail. Linking it to a terminal
  // later is what plugging in the board looks like to the program.
  const std::string link = scratch.Path() + "/board";
  TPortDialog* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  TypeInto(Control<QComboBox>(dialog, "PortName"), link);
  Press(dialog, "Connect");
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].text, "Error setting up COM port");
  EXPECT_EQ(desktop.messages[0].caption, "Comm Error");
  EXPECT_TRUE(StatusIs("Waiting for " + link + " (not found)")) << desktop.status.back();
  // The old line is given up even though the new port could not be opened: the window has no line
  // while it waits.
  EXPECT_LT(window->Line().Id(), 0);
  EXPECT_FALSE(board.SlaveOpen());

  PtyMaster later;
  ASSERT_TRUE(later.Ok());
  // From here on nothing is pressed; the window has to find the port by itself. The status names
  // the link as it was typed, not the terminal behind it.
  fs::create_symlink(later.SlavePath(), link);
  ASSERT_TRUE(WaitUntil([&] { return StatusIs("Connected: " + link + " 9600 8N1"); }))
      << desktop.status.back();
  EXPECT_EQ(desktop.messages.size(), 1u) << "the wait shows no box";
  Type(window->Console(), 'k');
  EXPECT_EQ(later.Receive(1), "k");
}

TEST_F(PortDialogTest, ThePortListHasTheByIdLinksFirstAndRefreshesWithoutDisturbingTyping) {
  // A small device tree that stands in for /dev, so that the list does not depend on the adapters
  // of the machine that runs the test.
  TempDir dev;
  fs::create_directories(dev.Path() + "/serial/by-id");
  PtyMaster adapter;
  ASSERT_TRUE(adapter.Ok());
  fs::create_symlink(adapter.SlavePath(), dev.Path() + "/ttyUSB0");
  const std::string byId = dev.Path() + "/serial/by-id/usb-FTDI_FT232R_A1B2-if00-port0";
  // The target is relative to the link's own directory: from serial/by-id, "../.." leads back to
  // the root of the tree, where ttyUSB0 lies.
  fs::create_symlink("../../ttyUSB0", byId);
  // Set before the dialog opens, so that its first list already comes from this tree.
  window->Port().SetDeviceRoot(dev.Path());
  TPortDialog* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  QComboBox* port = Control<QComboBox>(dialog, "PortName");
  ASSERT_GE(port->count(), 4);
  // An entry's text is for reading, its data is the port to open. They differ for a by-id link,
  // which shows its bare name and the device it leads to.
  EXPECT_EQ(port->itemText(0), "usb-FTDI_FT232R_A1B2-if00-port0 -> ttyUSB0");
  EXPECT_EQ(port->itemData(0).toString().toStdString(), byId);
  EXPECT_EQ(port->itemText(1).toStdString(), dev.Path() + "/ttyUSB0");
  EXPECT_EQ(port->itemData(2).toString(), "SIM");
  EXPECT_EQ(port->itemData(3).toString().toStdString(), board.SlavePath()) << "the configured port";

  // Typing goes on while an adapter is plugged in.
  TypeInto(port, "/dev/tty");
  // The new adapter has no by-id link, so the list grows by exactly one entry. It takes index 2,
  // where SIM was before.
  const int before = port->count();
  fs::create_symlink(adapter.SlavePath(), dev.Path() + "/ttyACM0");
  ASSERT_TRUE(WaitUntil([&] { return port->count() == before + 1; }));
  EXPECT_EQ(port->itemText(2).toStdString(), dev.Path() + "/ttyACM0");
  EXPECT_EQ(port->lineEdit()->text(), "/dev/tty");
  // "/dev/tty" has 8 characters, so the cursor is still at the end, and the next keys continue the
  // text there.
  EXPECT_EQ(port->lineEdit()->cursorPosition(), 8);
  QTest::keyClicks(port->lineEdit(), "S3");
  EXPECT_EQ(port->lineEdit()->text(), "/dev/ttyS3");

  // Picked from the list, an adapter goes in by its by-id path, and Connect opens it so.
  port->showPopup();
  // visualRect is in the viewport's coordinates, so the click goes to the viewport and not to the
  // view. Row 0 is the by-id link.
  QAbstractItemView* view = port->view();
  ASSERT_TRUE(WaitUntil([&] { return view->isVisible(); }));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, 0)).center());
  // Picking an entry puts its data into the field; the shown text with its arrow would not be a
  // path that can be opened.
  EXPECT_EQ(port->lineEdit()->text().toStdString(), byId);
  Press(dialog, "Connect");
  ASSERT_GE(window->Line().Id(), 0) << desktop.status.back();
  EXPECT_TRUE(StatusIs("Connected: " + byId + " 9600 8N1")) << desktop.status.back();
  Type(window->Console(), 'u');
  EXPECT_EQ(adapter.Receive(1), "u");
}

TEST_F(PortDialogTest, ABaudRateThatIsNoRateIsToldAndNothingChanges) {
  TPortDialog* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  QComboBox* baud = Control<QComboBox>(dialog, "BaudRate");
  TypeInto(baud, "96x00");
  EXPECT_EQ(baud->currentText(), "9600") << "what is not a digit cannot be typed";
  // Eleven digits, of which the first ten are 4294967295, the largest 32-bit value. The last 0
  // would go beyond it and is refused, the rest stays.
  TypeInto(baud, "42949672950");
  EXPECT_EQ(baud->currentText(), "4294967295") << "nor a rate beyond 32 bits";
  // Zero passes the check made while typing, so it is Connect that has to refuse it. The line's id
  // is noted first to show that the refusal leaves the line alone.
  TypeInto(baud, "0");
  const int16_t id = window->Line().Id();
  Press(dialog, "Connect");
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].text, "The baud rate is a whole number from 1 to 4294967295, not \"0\".");
  EXPECT_EQ(window->Line().Id(), id);
  EXPECT_TRUE(dialog->isVisible());
  Press(dialog, "Cancel");
}

TEST_F(PortDialogTest, OneAndAHalfStopBitsAreOfferedOnlyWithFiveDataBits) {
  TPortDialog* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  QComboBox* bits = Control<QComboBox>(dialog, "DataBits");
  QComboBox* stop = Control<QComboBox>(dialog, "StopBits");
  // Entry 1 of the list is "1.5". It stays in the list in either case; what changes is whether it
  // is enabled and so can be chosen.
  auto oneAndAHalfOffered = [&] {
    return (stop->model()->flags(stop->model()->index(1, 0)) & Qt::ItemIsEnabled) != 0;
  };
  EXPECT_FALSE(oneAndAHalfOffered());
  QTest::keyClick(bits, Qt::Key_Home);
  EXPECT_EQ(bits->currentText(), "5");
  EXPECT_TRUE(oneAndAHalfOffered());
  QTest::keyClick(stop, Qt::Key_Down);
  ASSERT_EQ(stop->currentText(), "1.5");
  // Going from 5 to 6 data bits disables the entry that is selected at this moment. The selection
  // must move on to "2", or the dialog would hold a pair that it does not offer.
  QTest::keyClick(bits, Qt::Key_Down);
  EXPECT_FALSE(oneAndAHalfOffered());
  EXPECT_EQ(stop->currentText(), "2");
  std::string why;
  const auto choice = dialog->Choice(&why);
  ASSERT_TRUE(choice) << why;
  EXPECT_EQ(choice->Settings.ByteSize, 6);
  EXPECT_EQ(choice->Settings.StopBits, 2);
  Press(dialog, "Cancel");
}

TEST_F(PortDialogTest, SaveAsDefaultWritesTheFiveValuesAndLeavesTheLineAsItIs) {
  // The configuration as it was written, with CR LF line ends and a comment after a value.
  const std::string ini = "; bench\r\nCommPort=" + board.SlavePath() +
                          " ; the board\r\nBaudRate=9600\r\nBitsPerWord=8\r\nParity=0\r\nNumberStopBits=0\r\n"
                          "Editor=vi\r\n";
  // Written while the window is already running, so the save has to work on the file as it is now.
  // The comments, the line ends and the Editor line are there to show that everything but the
  // values survives.
  dir.Write("MRLXDEV.INI", ini);
  TPortDialog* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  TypeInto(Control<QComboBox>(dialog, "PortName"), "SIM");
  TypeInto(Control<QComboBox>(dialog, "BaudRate"), "19200");
  QComboBox* parity = Control<QComboBox>(dialog, "Parity");
  // Two steps down lead from None to Even, which the file stores as Parity=2.
  QTest::keyClick(parity, Qt::Key_Down);
  QTest::keyClick(parity, Qt::Key_Down);
  ASSERT_EQ(parity->currentText(), "Even");
  Press(dialog, "SaveDefault");
  // The text after << is evaluated only when the check fails, and then there is a message 0 to
  // show.
  EXPECT_TRUE(desktop.messages.empty()) << desktop.messages[0].text;
  EXPECT_EQ(FileText(window->IniPath()),
            "; bench\r\nCommPort=SIM ; the board\r\nBaudRate=19200\r\nBitsPerWord=8\r\nParity=2\r\n"
            "NumberStopBits=0\r\nEditor=vi\r\n");
  EXPECT_TRUE(StatusIs("Saved as default in " + window->IniPath() + ": SIM 19200 8E1")) << desktop.status.back();
  EXPECT_TRUE(dialog->isVisible()) << "the dialog stays for Connect";
  EXPECT_GE(window->Line().Id(), 0);
  EXPECT_TRUE(board.SlaveOpen()) << "saving does not touch the line";

  ::chmod(window->IniPath().c_str(), 0444);
  // The file as the first save left it, to compare with after the save that the read-only mode
  // makes fail.
  const std::string saved = FileText(window->IniPath());
  TypeInto(Control<QComboBox>(dialog, "BaudRate"), "300");
  Press(dialog, "SaveDefault");
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].text, "Cannot save the defaults in " + window->IniPath() + ":\n" +
                                          window->IniPath() + ": Permission denied.");
  // The box belongs to the dialog and not to the main window, since the dialog is still open.
  EXPECT_EQ(desktop.messages[0].owner, HandleOf(dialog));
  EXPECT_EQ(FileText(window->IniPath()), saved);
  Press(dialog, "Cancel");
}

TEST_F(PortDialogTest, IniPathIsTheConfigurationInTheWorkingDirectory) {
  EXPECT_EQ(window->IniPath(), (fs::current_path() / "MRLXDEV.INI").string());
  EXPECT_EQ(FileText(window->IniPath()), PortIni(board.SlavePath()));
}

// For tests that start the window themselves, because the state of the port has to be arranged
// before the program first tries it.
class PortWaitAtStart : public GuiTest {
 protected:
  bool StatusIs(const std::string& text) const { return !desktop.status.empty() && desktop.status.back() == text; }
};

// A configuration that names a port but no settings: the dialog offers the common 9600 8N1,
// not the lowest values of its lists.
TEST_F(PortWaitAtStart, WithoutConfiguredSettingsTheDialogOffers9600EightNoneOne) {
  // The three settings and the rate are left out on purpose; only the port is named.
  TMarlixWindow* window = Start("CommPort=SIM\n");
  QToolButton* button = PortButton(window);
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  TPortDialog* dialog = window->Port().PortDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(Control<QComboBox>(dialog, "DataBits")->currentText(), "8");
  EXPECT_EQ(Control<QComboBox>(dialog, "Parity")->currentIndex(), 0);
  EXPECT_EQ(Control<QComboBox>(dialog, "StopBits")->currentIndex(), 0);
  EXPECT_EQ(Control<QComboBox>(dialog, "BaudRate")->currentText(), "9600");
  dialog->reject();
}

TEST_F(PortWaitAtStart, APortThatAppearsLaterIsOpenedWhenItComes) {
  TempDir scratch;
  const std::string link = scratch.Path() + "/board";
  PtyMaster board;
  ASSERT_TRUE(board.Ok());
  // Armed before Start, but it fires from the event loop, so the first attempt still finds no
  // port. The two seconds leave room for further attempts, which must not repeat the status text.
  // The lambda refers to board and link, which live until the test ends.
  QTimer::singleShot(2000, [&] { fs::create_symlink(board.SlavePath(), link); });
  TMarlixWindow* window = Start(PortIni(link));
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].text, "Error setting up COM port");
  EXPECT_TRUE(StatusIs("Waiting for " + link + " (not found)")) << desktop.status.back();
  EXPECT_LT(window->Line().Id(), 0);
  ASSERT_TRUE(WaitUntil([&] { return StatusIs("Connected: " + link + " 9600 8N1"); }))
      << desktop.status.back();
  EXPECT_EQ(desktop.messages.size(), 1u);
  // Counts over the whole history of status texts, where StatusIs would see the last one only.
  EXPECT_EQ(std::count(desktop.status.begin(), desktop.status.end(), "Waiting for " + link + " (not found)"), 1)
      << "said once, not once a second";
  Type(window->Console(), 'w');
  EXPECT_EQ(board.Receive(1), "w");
}

// Another process holding the port's advisory lock until it is told to let go.
class LockHolder {
 public:
  // Forks a child that takes the lock and connects to it by two pipes: over the first the child
  // reports 'y' or 'n', the second tells it to let go by being closed. If a pipe cannot be made,
  // locked_ stays false.
  explicit LockHolder(const std::string& path) {
    int locked[2];
    int release[2];
    if (::pipe(locked) != 0 || ::pipe(release) != 0) return;
    pid_ = ::fork();
    // The child closes its copy of the release pipe's write end; if it kept it, its read below
    // would never see the end of the pipe. It leaves by _exit, so that the exit handlers and
    // buffers copied from the test process are not run a second time.
    if (pid_ == 0) {
      ::close(locked[0]);
      ::close(release[1]);
      const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
      // LOCK_NB makes a lock that is already taken an 'n' at once instead of a wait that would
      // block the test.
      const char ok = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
      if (::write(locked[1], &ok, 1) != 1) ::_exit(1);
      char c;
      // No byte is ever written to this pipe: the read blocks until the parent closes its end and
      // then returns 0. The child's exit closes fd, and with it the lock goes.
      while (::read(release[0], &c, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(locked[1]);
    ::close(release[0]);
    release_ = release[1];
    char ok = 'n';
    // Blocks until the child has answered, so the lock is settled when the constructor returns. A
    // failed fork, or a child that ended without answering, counts as not locked.
    locked_ = pid_ > 0 && ::read(locked[0], &ok, 1) == 1 && ok == 'y';
    ::close(locked[0]);
  }
  ~LockHolder() { Release(); }
  bool Locked() const { return locked_; }
  // The pipe is closed before the wait; the other way round both processes would wait for each
  // other. After waitpid the child is gone and its lock with it. Both members go back to -1, so
  // the destructor's call after an explicit one does nothing.
  void Release() {
    if (release_ >= 0) ::close(release_);
    release_ = -1;
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool locked_ = false;
};

TEST_F(PortWaitAtStart, APortAnotherProgramHoldsIsOpenedWhenItLetsGo) {
  PtyMaster board;
  ASSERT_TRUE(board.Ok());
  TempDir scratch;
  const std::string link = scratch.Path() + "/board";
  fs::create_symlink(board.SlavePath(), link);
  // Opening follows the link, so the lock lies on the terminal itself. It must be held before
  // Start, or the first attempt would succeed.
  LockHolder holder(link);
  ASSERT_TRUE(holder.Locked());
  TMarlixWindow* window = Start(PortIni(link));
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_TRUE(StatusIs("Waiting for " + link + " (in use by another program)")) << desktop.status.back();
  // Two further attempts while the lock is held show that the window keeps trying; the line's id
  // then shows that none of them got through.
  ASSERT_TRUE(WaitUntil([&] { return window->Port().LineRetries() >= 2; })) << "the port is tried again";
  EXPECT_LT(window->Line().Id(), 0) << "still held";
  holder.Release();
  ASSERT_TRUE(WaitUntil([&] { return StatusIs("Connected: " + link + " 9600 8N1"); }))
      << desktop.status.back();
  EXPECT_EQ(desktop.messages.size(), 1u);
  Type(window->Console(), 'h');
  EXPECT_EQ(board.Receive(1), "h");
}

TEST_F(PortWaitAtStart, ThePortCannotBeChangedWhileAnInstrumentRuns) {
  TMarlixWindow* window = Start("CommPort=SIM\nBaudRate=115200\nBitsPerWord=8\nParity=0\nNumberStopBits=0\n");
  ASSERT_GE(window->Line().Id(), 0);
  QToolButton* button = PortButton(window);
  ASSERT_NE(button, nullptr);
  bool ran = false;
  // Runs inside the instrument's own modal loop, while Dispatch below has not yet returned. A
  // failed ASSERT leaves this lambda only, which is why `ran` is checked afterwards.
  OnModal watch([&](QWidget* modal) {
    auto* scope = qobject_cast<TScopeDialog*>(modal);
    ASSERT_NE(scope, nullptr);
    ran = true;
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->toolTip(), "The port cannot be changed while an instrument runs on it");
    // The shortcut does not pass through the button, so a disabled button alone would not keep the
    // dialog away.
    window->Port().OpenPortDialog();  // what the shortcut does
    EXPECT_EQ(window->Port().PortDialog(), nullptr);
    // Ends the instrument, so that Dispatch can return.
    Click(scope, kScopeExit);
  });
  ASSERT_TRUE(window->Dispatch(kCmScope));
  EXPECT_TRUE(ran);
  EXPECT_TRUE(button->isEnabled());
  EXPECT_EQ(button->toolTip(), "Choose the port and its settings (Ctrl+Shift+P)");
}


TEST_F(PortWaitAtStart, ThePortCannotBeChangedWhileADownloadRuns) {
  dir.Write("prog.obj", ObjectRecords(8));
  TMarlixWindow* window = Start("CommPort=SIM\nBaudRate=115200\nBitsPerWord=8\nParity=0\nNumberStopBits=0\n"
                                "App1TITLE=Prog\nApp1FILE=prog.obj\n");
  ASSERT_GE(window->Line().Id(), 0);
  QToolButton* button = PortButton(window);
  ASSERT_NE(button, nullptr);
  int looks = 0;
  bool enabledMeanwhile = false;
  QString tip;
  QTimer watch;
  // Looks at the window from a timer while Dispatch is busy with the download. enabledMeanwhile
  // collects over all looks: a single moment with the button enabled, or with a dialog open, is
  // enough to fail the test.
  QObject::connect(&watch, &QTimer::timeout, [&] {
    ++looks;
    enabledMeanwhile = enabledMeanwhile || button->isEnabled();
    tip = button->toolTip();
    window->Port().OpenPortDialog();
    enabledMeanwhile = enabledMeanwhile || window->Port().PortDialog() != nullptr;
  });
  watch.start(20);
  ASSERT_TRUE(window->Dispatch(kCmApplicationBase + 1));
  // Stopped before the checks, since the button is enabled again by now and a later look would
  // count that against the download.
  watch.stop();
  // Without a single look the checks below would say nothing about the time of the download.
  ASSERT_GT(looks, 0) << "the download ended before it was looked at";
  EXPECT_FALSE(enabledMeanwhile);
  EXPECT_EQ(tip, "The port cannot be changed while a download runs on it");
  EXPECT_TRUE(button->isEnabled());
  EXPECT_TRUE(desktop.messages.empty()) << desktop.messages[0].text;
}

}  // namespace
}  // namespace marlix::test
