// The Qt desktop services: message boxes with owner, caption, text and icon; status texts that
// stay and those that pass.

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QStatusBar>
#include <QWidget>
#include <ostream>

#include "gui_support.h"
#include "modal_watch.h"
#include "named_case.h"
#include "qt_desktop.h"

namespace marlix::test {
namespace {

// An aggregate with a base: the first value in the braces is the case's name, which CaseName turns
// into the test's name, and the others follow in the order below.
struct BoxCase : NamedCase {
  unsigned style;
  QMessageBox::Icon icon;
  bool owned;
};

class MessageBoxTable : public ::testing::TestWithParam<BoxCase> {};

// MessageBox does not return until the box is closed, so the watch must be set up before the call.
// It copies what the box shows into locals, which are compared afterwards.
TEST_P(MessageBoxTable, ShowsAModalBoxWithOwnerCaptionTextAndIcon) {
  const BoxCase& c = GetParam();
  TQtDesktop services;
  QWidget owner;
  owner.show();

  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString title, text;
  // Starts as the owner, so that the cases without one pass only if the watch really wrote a null
  // parent.
  QWidget* parent = &owner;
  // Needed because NoIcon is both the start value and the answer expected in the plain case.
  bool seen = false;
  // Runs inside the box's own event loop, then closes the box.
  OnModal watch([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    seen = true;
    icon = box->icon();
    title = box->windowTitle();
    text = box->text();
    parent = box->parentWidget();
    // Without this the box would stay open and the call below would never return.
    box->accept();
  });
  const int answer =
      services.MessageBox(c.owned ? HandleOf(&owner) : nullptr, "Marlix not responding.\n\rCheck serial connection.",
                          "Communications Error", c.style);

  EXPECT_EQ(answer, kIdOk);
  EXPECT_TRUE(seen) << "the box is modal";
  EXPECT_EQ(icon, c.icon);
  EXPECT_EQ(title, "Communications Error");
  // The text goes in with "\n\r" as its line end and is shown with a plain "\n".
  EXPECT_EQ(text, "Marlix not responding.\nCheck serial connection.");
  EXPECT_EQ(parent, c.owned ? &owner : nullptr);
}

// The two stop cases differ only in the owner, so a fault there is told apart from one in the
// icon.
INSTANTIATE_TEST_SUITE_P(QtDesktop, MessageBoxTable,
                         ::testing::Values(BoxCase{"StopOwned", kMbIconStop, QMessageBox::Critical, true},
                                           BoxCase{"ExclamationOwned", kMbIconExclamation, QMessageBox::Warning, true},
                                           BoxCase{"StopWithoutOwner", kMbIconStop, QMessageBox::Critical, false},
                                           BoxCase{"Plain", kMbOk, QMessageBox::NoIcon, false}),
                         CaseName());

struct CaptionCase : NamedCase {
  const char* text;
  const char* caption;
};

class MessageBoxCaption : public ::testing::TestWithParam<CaptionCase> {};

// Two steps: the width asked for is checked against a sum made here, then the box against the
// width asked for.
TEST_P(MessageBoxCaption, TheBoxIsWideEnoughForItsCaptionAndTheTitleBarsButtons) {
  const CaptionCase& c = GetParam();
  TQtDesktop services;
  int width = 0;
  int needed = 0;
  OnModal watch([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    // Measured inside the box's own loop, when it is laid out and has its final size.
    width = box->width();
    needed = CaptionWidth(box->windowTitle(), box);
    box->accept();
  });
  services.MessageBox(nullptr, c.text, c.caption, kMbIconExclamation);
  QFont bold = QApplication::font();
  bold.setBold(true);
  // At the least the caption in bold and four buttons of a title bar's usual 24 pixels.
  EXPECT_GE(needed, QFontMetrics(bold).horizontalAdvance(QString::fromLatin1(c.caption)) + 4 * 24);
  EXPECT_GE(width, needed);
}

// In the last case the text is a single letter, so only the caption can make the box wide.
INSTANTIATE_TEST_SUITE_P(
    QtDesktop, MessageBoxCaption,
    ::testing::Values(CaptionCase{"FutureVersion", "Not implemented yet!", "Future Version?"},
                      CaptionCase{"CommunicationsError", "Marlix not responding.\n\rCheck serial connection.",
                                  "Communications Error"},
                      CaptionCase{"ShortTextLongCaption", "x", "A caption far longer than the text of its box"}),
    CaseName());

TEST(QtDesktop, StandingStatusStaysPassingStatusShowsOverIt) {
  TQtDesktop services;
  // A duration of 0 marks a standing text. It must be kept until a status line is attached, and
  // shown then.
  services.ShowStatus("Connected: SIM 9600 8N1", 0);  // before there is a status line
  QStatusBar bar;
  services.AttachStatusBar(&bar);
  auto* label = bar.findChild<QLabel*>("LineStatus");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "Connected: SIM 9600 8N1");

  // A text with a duration in milliseconds goes over the label as the bar's own message, and the
  // label keeps the standing text beneath it.
  services.ShowStatus("Replaced 2 occurrences", 5000);
  EXPECT_EQ(bar.currentMessage(), "Replaced 2 occurrences");
  EXPECT_EQ(label->text(), "Connected: SIM 9600 8N1");

  // A new standing text also removes the passing one at once. Otherwise the news would stay
  // covered for the rest of the five seconds.
  services.ShowStatus("Not connected: /dev/ttyUSB0 (not found)", 0);
  EXPECT_EQ(bar.currentMessage(), "");
  EXPECT_EQ(label->text(), "Not connected: /dev/ttyUSB0 (not found)");
}

// A file named like markup is shown by its name, in the box and in the status line alike.
TEST(QtDesktop, TextsAreShownAsTheyAreNeverAsMarkup) {
  TQtDesktop services;
  QStatusBar bar;
  services.AttachStatusBar(&bar);
  // Starts as the wrong format, so the check fails if the label is not found.
  Qt::TextFormat boxFormat = Qt::RichText;
  QString boxText;
  OnModal watch([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    // The label that draws the text, which the box gives its object name.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
      boxFormat = label->textFormat();
      boxText = label->text();
    }
    box->accept();
  });
  services.MessageBox(nullptr, "Unable to open file: <b>x</b>.obj", "File Error", kMbIconExclamation);
  EXPECT_EQ(boxText, "Unable to open file: <b>x</b>.obj");
  EXPECT_EQ(boxFormat, Qt::PlainText);

  services.ShowStatus("Not connected: <i>board</i> (not found)", 0);
  auto* label = bar.findChild<QLabel*>("LineStatus");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
  // Drawn as plain text the tags take room of their own; as markup they would vanish.
  EXPECT_GT(label->sizeHint().width(), QLabel("Not connected: board (not found)").sizeHint().width() +
                                           label->fontMetrics().horizontalAdvance("<i></i>") / 2);
}

// Qt keeps override cursors on a stack, so each true must be matched by one false: after two calls
// the first false still leaves the wait cursor.
TEST(QtDesktop, WaitCursorNestsAndNeverRestoresMoreThanItSet) {
  TQtDesktop services;
  // The cursor belongs to the whole application, so the test makes sure that none is left over
  // from before.
  ASSERT_EQ(QApplication::overrideCursor(), nullptr);
  services.WaitCursor(true);
  services.WaitCursor(true);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  services.WaitCursor(false);
  EXPECT_NE(QApplication::overrideCursor(), nullptr);
  services.WaitCursor(false);
  // One false more than there were trues, which must change nothing.
  services.WaitCursor(false);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(QtDesktop, TextsAreUtf8OrElseLatin1) {
  EXPECT_EQ(TextOf("caf\xC3\xA9"), QString::fromUtf8("café"));
  // The byte E9 alone at the end is not valid UTF-8, so the text is read as Latin-1. The line
  // above has the same letter as the two bytes C3 A9.
  EXPECT_EQ(TextOf("caf\xE9"), QString::fromUtf8("café"));
}

}  // namespace
}  // namespace marlix::test
