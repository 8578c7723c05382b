// The console on a real pseudo-terminal: what typing sends and shows, the echo, line breaks,
// edits that send nothing (Paste sends), no reading under a modal window, and the search dialogs.

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <string>

#include "comm.h"
#include "controls_menu.h"
#include "gui_support.h"
#include "named_case.h"
#include "search_dialog.h"

namespace marlix::test {
namespace {

// The tests work the console from both ends of a pseudo-terminal: key events, menu commands and
// dialogs act on the window, while the board object writes to the line and takes what the program
// sent. Most steps let the board send bytes, wait for the text the model should then hold, act,
// and compare the model, the view and the board's side. The model counts raw bytes, so CR LF takes
// two places there and one in the displayed text. A typed character is shown first and goes out
// only when the event loop runs, so the order of checks around it matters.
class ConsoleTest : public ConsoleWindowTest {
 protected:
  /** Presses the keys, then types a marker: what reaches the board before the marker is what
      the keys sent. */
  std::string SentBy(const std::function<void()>& keys) {
    // Bytes the board already holds are dropped first, so that they are not taken for the keys'
    // own.
    board.TakeAvailable();
    keys();
    // The marker goes down the same line after the keys' bytes, so its arrival proves that nothing
    // of theirs is still under way. An empty result is then known without waiting for a timeout.
    // The marker stays in the console's text.
    Type(console, '~');
    std::string got;
    // The bytes may come in pieces, so they are gathered until the last one is the marker.
    EXPECT_TRUE(WaitUntil([&] {
      got += board.TakeAvailable();
      return !got.empty() && got.back() == '~';
    }));
    return got.empty() ? got : got.substr(0, got.size() - 1);
  }

};

TEST_F(ConsoleTest, ATypedCharacterIsShownThenPostedToTheLineAndItsEchoDropped) {
  Type(console, 'x');
  EXPECT_EQ(console->Model().Text(), "x") << "shown at once";
  EXPECT_EQ(console->Model().EchoPending(), 1);
  // This check has to come before anything that runs the event loop; the wait in Receive below is
  // what lets the posted byte go out.
  EXPECT_EQ(board.TakeAvailable(), "") << "posted, not sent: nothing has gone out yet";

  EXPECT_EQ(board.Receive(1), "x");
  // The board answers with the echo and its prompt. The leading x is dropped against the pending
  // one, so the text is "x> ok" and not "xx> ok".
  BoardSends("x> ok", "x> ok");
  EXPECT_EQ(console->Model().EchoPending(), 0);
  EXPECT_EQ(console->DisplayedText(), "x> ok");
}

TEST_F(ConsoleTest, TypingAndReceptionsGoToTheEndWhereverTheCaretIs) {
  BoardSends("hello\r\n", "hello\r\n");
  console->Model().SetSelection(2, 2);  // the user clicked into the first line
  BoardSends("AB", "hello\r\nAB");
  EXPECT_EQ(console->Model().Caret(), 2u) << "the caret stays where the user put it";

  Type(console, 'Q');
  EXPECT_EQ(console->Model().Text(), "hello\r\nABQ");
  EXPECT_EQ(board.Receive(1), "Q");
  // Typing, unlike a reception, takes the caret along: from 2 to behind the Q, at 10.
  EXPECT_EQ(console->Model().Caret(), console->Model().Length());
  BoardSends("Q!", "hello\r\nABQ!");
}

TEST_F(ConsoleTest, EnterGivesOneLineBreakAfterTheBoardsAnswer) {
  BoardSends("> ", "> ");
  Press(console, Qt::Key_Return, Qt::NoModifier, "\r");
  EXPECT_EQ(board.Receive(1), "\r");
  // The answer brings its own CR LF after the Enter key, yet the text ends up with a single pair:
  // two lines, not three.
  BoardSends("\r\n> ", "> \r\n> ");
  EXPECT_EQ(console->DisplayedText(), "> \n> ");
  EXPECT_EQ(console->LineCount(), 2);
}

TEST_F(ConsoleTest, EveryKindOfLineBreakIsOneLineOfTheView) {
  // The lone \xE9 bytes are not valid UTF-8 and show as their Latin-1 letters; the model keeps the
  // bytes as they came.
  BoardSends("one\r\ntwo\nthree\r\n\xE9t\xE9", "one\r\ntwo\nthree\r\n\xE9t\xE9");
  EXPECT_EQ(console->DisplayedText(), QString::fromUtf8("one\ntwo\nthree\nété"));
  EXPECT_EQ(console->LineCount(), 4);
  // A pair split across two receptions joins into one break.
  BoardSends("\r", "one\r\ntwo\nthree\r\n\xE9t\xE9\r");
  BoardSends("\nfour", "one\r\ntwo\nthree\r\n\xE9t\xE9\r\nfour");
  // Four breaks make five lines. If the CR and the LF that came apart counted singly, there would
  // be six.
  EXPECT_EQ(console->LineCount(), 5);
  EXPECT_EQ(console->LineText(console->LineCount() - 1), "four");
}

TEST_F(ConsoleTest, CharactersGoToTheBoardCaretKeysAndEditsDoNot) {
  BoardSends("abc\r\n", "abc\r\n");
  struct Case {
    const char* name;
    std::function<void()> keys;
    std::string sent;
  };
  // The order of the cases matters: CopyCutDelete leaves "ab" on the clipboard, which the paste
  // case then expects at the board. A control letter sent without text gives its place in the
  // alphabet: Z is the 26th, 0x1a.
  const std::vector<Case> cases = {
      {"Backspace", [&] { Press(console, Qt::Key_Backspace, Qt::NoModifier, "\b"); }, "\b"},
      {"Enter", [&] { Press(console, Qt::Key_Enter, Qt::KeypadModifier, "\r"); }, "\r"},
      {"Tab", [&] { Press(console, Qt::Key_Tab, Qt::NoModifier, "\t"); }, "\t"},
      {"Escape", [&] { Press(console, Qt::Key_Escape, Qt::NoModifier, "\x1b"); }, "\x1b"},
      {"CtrlC", [&] { Press(console, Qt::Key_C, Qt::ControlModifier, "\x03"); }, "\x03"},
      {"CtrlLetterWithoutText", [&] { Press(console, Qt::Key_Z, Qt::ControlModifier); }, "\x1a"},
      {"Latin1", [&] { Press(console, Qt::Key_Eacute, Qt::NoModifier, QString::fromUtf8("é")); }, "\xE9"},
      {"CaretKeys",
       [&] {
         Press(console, Qt::Key_Left);
         Press(console, Qt::Key_Home, Qt::ShiftModifier);
         Press(console, Qt::Key_Up);
         Press(console, Qt::Key_End);
       },
       ""},
      {"CopyCutDelete",
       [&] {
         // Bytes 0 to 2 are the "ab" of the board's first line; a selection gives the copy and the
         // cut something to work on.
         console->Model().SetSelection(0, 2);
         Press(console, Qt::Key_Insert, Qt::ControlModifier);
         Press(console, Qt::Key_Delete, Qt::ShiftModifier);
         Press(console, Qt::Key_Delete);
       },
       ""},
      {"PasteSendsTheClipboard", [&] { Press(console, Qt::Key_Insert, Qt::ShiftModifier); }, "ab"},
      {"MenuEditCommands",
       [&] {
         for (const uint16_t command : {kCmEditCopy, kCmEditCut, kCmEditDelete, kCmEditClear})
           window->Dispatch(command);
       },
       ""},
      {"AltLetterIsForTheMenus", [&] { Press(console, Qt::Key_Q, Qt::AltModifier, "q"); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SentBy(c.keys), c.sent);
  }
}

TEST_F(ConsoleTest, EditKeysWorkOnTheConsoleThroughTheModel) {
  BoardSends("alpha beta\r\ngamma", "alpha beta\r\ngamma");
  // Bytes 6 to 10 are "beta"; the cut below leaves the blank before it and the CR LF behind it.
  console->Model().SetSelection(6, 10);
  Press(console, Qt::Key_Insert, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "beta");
  Press(console, Qt::Key_Delete, Qt::ShiftModifier);
  EXPECT_EQ(console->Model().Text(), "alpha \r\ngamma");
  console->Model().SetSelection(0, 0);
  Press(console, Qt::Key_Insert, Qt::ShiftModifier);
  // The board in this test echoes nothing, so pasted text that appeared here could only have been
  // put in by the console itself.
  EXPECT_EQ(console->Model().Text(), "alpha \r\ngamma") << "a paste goes to the board, not here";
  console->Model().SetSelection(0, 5);
  Press(console, Qt::Key_Delete);
  EXPECT_EQ(console->Model().Text(), " \r\ngamma");
  EXPECT_EQ(console->DisplayedText(), " \ngamma");
  window->Dispatch(kCmEditClear);
  EXPECT_EQ(console->Model().Text(), "");
  EXPECT_EQ(console->DisplayedText(), "");
}

TEST_F(ConsoleTest, TheViewsCaretFollowsTheModelAndTheUsersCaretReachesIt) {
  BoardSends("ab\r\ncd", "ab\r\ncd");
  console->SetShownCaret(3);  // the start of "cd" in the view
  EXPECT_EQ(console->Model().Caret(), 4u) << "behind the CR LF pair";
  // The anchor is 5 and the caret 1, a selection made backwards. Behind the break the view is one
  // place less than the model, so 5 becomes 4, while 1 lies before the break and stays.
  console->Model().SetSelection(5, 1);
  EXPECT_EQ(console->ShownAnchor(), 4);
  EXPECT_EQ(console->ShownCaret(), 1);
}

class ModalTest : public ConsoleTest, public ::testing::WithParamInterface<Named<Qt::WindowModality>> {};

TEST_P(ModalTest, NothingIsReadWhileAModalWindowIsOpenAndAllOfItAfter) {
  BoardSends("ready\r\n", "ready\r\n");
  QDialog dialog(window);
  dialog.setWindowModality(GetParam().value);
  // show() returns at once, where exec() would hold the test in the dialog's own loop.
  dialog.show();
  ASSERT_TRUE(WaitUntil([] { return QApplication::activeModalWidget() != nullptr; }));

  board.Send("late");
  TCommStatus status;
  // The test asks the line itself for its count, 4 for "late", so the check below is not passed
  // merely because the bytes had not yet arrived.
  ASSERT_TRUE(WaitUntil([&] {
    window->Line().TakeErrors(&status);
    return status.InQueue == 4;
  })) << "the bytes wait at the line";
  // These turns of the event loop give a watch that was still armed the chance to read.
  for (int i = 0; i < 10; ++i) Spin();
  EXPECT_EQ(console->Model().Text(), "ready\r\n");
  EXPECT_FALSE(window->LineWatch().Armed());
  window->Line().TakeErrors(&status);
  EXPECT_EQ(status.InQueue, 4u) << "nobody read them";

  // The board sends nothing more, so closing the dialog alone has to bring the waiting bytes in.
  dialog.close();
  EXPECT_TRUE(WaitUntil([&] { return console->Model().Text() == "ready\r\nlate"; }));
  EXPECT_TRUE(window->LineWatch().Armed());
}

INSTANTIATE_TEST_SUITE_P(Console, ModalTest,
                         ::testing::Values(Named<Qt::WindowModality>{"WindowModal", Qt::WindowModal},
                                           Named<Qt::WindowModality>{"ApplicationModal", Qt::ApplicationModal}),
                         CaseName());

TEST_F(ConsoleTest, AHungUpLineIsToldAndLeftAloneInsteadOfSpinning) {
  BoardSends("hi", "hi");
  board.Close();
  EXPECT_TRUE(WaitUntil([&] {
    return !desktop.status.empty() && desktop.status.back().find("hung up") != std::string::npos;
  }));
  // A hung-up terminal stays ready for reading, so a watch left armed would fire on every turn of
  // the event loop.
  EXPECT_FALSE(window->LineWatch().Armed());
}

TEST_F(ConsoleTest, FindAndReplaceDialogsWorkOnTheConsole) {
  BoardSends("Marlix> dir\r\nmarlix> run\r\n", "Marlix> dir\r\nmarlix> run\r\n");
  // The search goes on from the caret, so it is put at the top first.
  console->Model().SetSelection(0, 0);
  window->Dispatch(kCmEditFind);
  auto* find = window->findChild<TSearchDialog*>("FindDialog");
  ASSERT_NE(find, nullptr);
  EXPECT_TRUE(find->isVisible());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the Find dialog lets the console go on";
  find->findChild<QLineEdit*>("What")->setText("marlix");
  find->findChild<QPushButton*>("FindNext")->click();
  EXPECT_EQ(console->Model().SelStart(), 0u);
  EXPECT_EQ(console->SelectedText(), "Marlix");

  window->Dispatch(kCmEditFindNext);  // Find Next repeats it
  // The first line is 11 characters and a CR LF, so the second match starts at 13. The next search
  // finds nothing below it and says so instead of going round.
  EXPECT_EQ(console->Model().SelStart(), 13u);
  window->Dispatch(kCmEditFindNext);
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].text, "Cannot find \"marlix\".");

  // From the end, upwards and in its case, the search meets "marlix" at 13. Above that only
  // "Marlix" is left, which gives the second message.
  console->Model().CaretToEnd();
  find->findChild<QCheckBox*>("MatchCase")->setChecked(true);
  find->findChild<QRadioButton*>("Up")->setChecked(true);
  find->findChild<QPushButton*>("FindNext")->click();
  EXPECT_EQ(console->Model().SelStart(), 13u) << "upwards, case distinct";
  find->findChild<QPushButton*>("FindNext")->click();
  EXPECT_EQ(desktop.messages.size(), 2u) << "\"Marlix\" differs in case";

  window->Dispatch(kCmEditReplace);
  EXPECT_FALSE(find->isVisible()) << "one search dialog at a time";
  auto* replace = window->findChild<TSearchDialog*>("ReplaceDialog");
  ASSERT_NE(replace, nullptr);
  replace->findChild<QLineEdit*>("What")->setText("> ");
  replace->findChild<QLineEdit*>("With")->setText(": ");
  replace->findChild<QPushButton*>("ReplaceAll")->click();
  // The first line changes too, although the last match found was in the second.
  EXPECT_EQ(console->Model().Text(), "Marlix: dir\r\nmarlix: run\r\n");
  EXPECT_EQ(console->DisplayedText(), "Marlix: dir\nmarlix: run\n");
  EXPECT_EQ(SentBy([] {}), "") << "searching sends nothing";
}

}  // namespace
}  // namespace marlix::test
