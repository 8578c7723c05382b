// Paste and the session log on a real pseudo-terminal: a paste reaches the board byte for byte
// with CR line breaks and inserts nothing, a long one shows its progress, is cancelled with Esc
// and keeps typing behind it; the log is started from the console's context menu, its raw form
// is what the board sent, its text form stamps and marks lines, and a failed write stops it.

#include <sys/mount.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QContextMenuEvent>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

#include "controls_menu.h"
#include "file_answers.h"
#include "file_text.h"
#include "gui_support.h"
#include "named_case.h"

namespace marlix::test {
namespace {

namespace fs = std::filesystem;

class PasteLogTest : public ConsoleWindowTest {
 protected:
  // The console of the board's first desktop, which trims at 8192 characters.
  std::string MoreIni() const override { return "ConsoleLimit=8191\n"; }
  bool StatusSaid(const std::string& text) const {
    return std::find(desktop.status.begin(), desktop.status.end(), text) != desktop.status.end();
  }
  /** Right-clicks the console and picks the context menu's item. */
  void PickFromContextMenu(const QString& item) {
    bool picked = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      poll.stop();
      for (QAction* action : menu->actions()) {
        if (action->text() != item) continue;
        EXPECT_TRUE(action->isEnabled()) << item.toStdString();
        picked = true;
        // A disabled item takes no Return: the menu would stay open for good.
        if (!action->isEnabled()) break;
        menu->setActiveAction(action);
        Press(menu, Qt::Key_Return);
        return;
      }
      menu->close();
    });
    poll.start(10);
    // What the window system gives the console for a right click.
    const QPoint at(40, 40);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, console->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(console->viewport(), &click);
    WaitUntil([&] { return !poll.isActive() && !QApplication::activePopupWidget(); });
    EXPECT_TRUE(picked) << item.toStdString() << " is not in the context menu";
  }
  /** "Log to file..." from the context menu, the file and the form whose filter starts with
      formStart chosen in the window's file chooser. */
  void LogFromTheMenu(const fs::path& path, const QString& formStart) {
    window->SetFileChooser(&files);
    files.Then([&](const TFileQuestion& question) {
      EXPECT_EQ(question.Title, "Log to File");
      EXPECT_FALSE(question.ConfirmReplace) << "a log goes on at the end of a file, which is not replaced";
      std::optional<TChosenFile> chosen;
      for (int i = 0; i < question.Filters.size(); ++i)
        if (question.Filters[i].startsWith(formStart)) chosen = TChosenFile{QString::fromStdString(path.string()), i};
      EXPECT_TRUE(chosen) << formStart.toStdString() << " is not among the forms";
      return chosen;
    });
    PickFromContextMenu(QStringLiteral("Log to file..."));
    ASSERT_EQ(files.asked.size(), 1u);
    EXPECT_EQ(files.asked[0].owner, window);
  }
  void TearDown() override {
    if (window) window->SetFileChooser(nullptr);
    ConsoleWindowTest::TearDown();
  }

  FileAnswers files;
};

// Paste.

enum class PasteWay { ShiftInsert, FileMenu, ContextMenu };

class PasteWays : public PasteLogTest, public ::testing::WithParamInterface<Named<PasteWay>> {
 protected:
  void Paste() {
    switch (GetParam().value) {
      case PasteWay::ShiftInsert: Press(console, Qt::Key_Insert, Qt::ShiftModifier); break;
      case PasteWay::FileMenu: window->Dispatch(kCmEditPaste); break;
      case PasteWay::ContextMenu: PickFromContextMenu(QStringLiteral("Paste\tShift+Ins")); break;
    }
  }
};

TEST_P(PasteWays, SendsTheClipboardWithCrLineBreaksAndShowsOnlyTheBoardsEcho) {
  BoardSends("> ", "> ");
  QGuiApplication::clipboard()->setText(QString::fromUtf8("dir\nhelp\r\nx\ry \u00e9\u20ac"));
  Paste();
  EXPECT_EQ(board.Receive(14), "dir\rhelp\rx\ry \xE9");
  EXPECT_EQ(console->Model().Text(), "> ") << "nothing is inserted here";
  EXPECT_EQ(console->Model().EchoPending(), 0) << "no echo is dropped for a paste";
  BoardSends("dir\r\nhelp\r\n", "> dir\r\nhelp\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Console, PasteWays,
    ::testing::Values(Named<PasteWay>{{"ShiftInsert"}, PasteWay::ShiftInsert},
                      Named<PasteWay>{{"FileMenu"}, PasteWay::FileMenu},
                      Named<PasteWay>{{"ContextMenu"}, PasteWay::ContextMenu}),
    CaseName());

// The numbered lines make a lost, doubled or swapped piece show up in a comparison. The text is
// built past the wanted size and then cut to exactly that many bytes, so the last line may end
// part way.
std::string LongText(size_t bytes) {
  std::string text;
  for (int i = 0; text.size() < bytes; ++i) text += "line " + std::to_string(i) + " of a long paste\r";
  text.resize(bytes);
  return text;
}

TEST_F(PasteLogTest, ALongPasteGoesWholeAndInOrderWithWhatIsTypedMeanwhileBehindIt) {
  const std::string text = LongText(150000);
  // The clipboard gets LF breaks, which the paste turns back into CR; the board must therefore
  // receive exactly the original text.
  QGuiApplication::clipboard()->setText(QString::fromLatin1(text).replace('\r', '\n'));
  Press(console, Qt::Key_Insert, Qt::ShiftModifier);
  Type(console, 'Z');
  EXPECT_EQ(console->Model().Text(), "") << "typing waits behind the paste";
  // The strings are compared inside EXPECT_TRUE so that a failure prints the short message and not
  // two texts of 150000 bytes.
  EXPECT_TRUE(board.Receive(text.size() + 1) == text + "Z") << "not the paste, then Z";
  EXPECT_TRUE(WaitUntil([&] { return console->Model().Text() == "Z"; }));
  const std::string of = " of " + std::to_string(text.size()) + " bytes (Esc cancels)";
  EXPECT_TRUE(std::any_of(desktop.status.begin(), desktop.status.end(),
                          [&](const std::string& s) { return s.starts_with("Pasting ") && s.ends_with(of); }))
      << "no progress shown";
  EXPECT_EQ(desktop.status.back(), "") << "the progress is gone";
}

TEST_F(PasteLogTest, EscCancelsALongPastePartWayAndOnlyWhatWentReachesTheBoard) {
  const std::string text = LongText(400000);
  QGuiApplication::clipboard()->setText(QString::fromLatin1(text).replace('\r', '\n'));
  window->Dispatch(kCmEditPaste);
  // The board reads nothing: the line fills, and the paste waits for it.
  size_t sent = 0;
  ASSERT_TRUE(WaitUntil([&] {
    const size_t now = window->ConsoleCommands().PasteFeed().Sent();
    const bool still = now == sent && now > 0;
    sent = now;
    Spin(50);
    return still;
  }));
  ASSERT_TRUE(window->ConsoleCommands().PasteFeed().Active());
  EXPECT_EQ(desktop.status.back(), TConsoleCommands::PasteProgressText(sent, text.size()));
  Type(console, 'Q');
  Press(console, Qt::Key_Escape, Qt::NoModifier, "\x1b");
  EXPECT_FALSE(window->ConsoleCommands().PasteFeed().Active());
  EXPECT_TRUE(StatusSaid("Paste cancelled after " + std::to_string(sent) + " of 400000 bytes"));
  const std::string got = board.Receive(sent + 1);
  Spin(100);
  EXPECT_EQ(got.size() + board.TakeAvailable().size(), sent + 1) << "Esc is not sent, nor more of the paste";
  EXPECT_TRUE(got == text.substr(0, sent) + "Q") << "not the part that went, then Q";
}

// The session log.

TEST_F(PasteLogTest, TheRawLogFromTheMenuIsByteForByteWhatTheBoardSentAcrossATrim) {
  const fs::path path = fs::current_path() / "board.raw";
  LogFromTheMenu(path, QStringLiteral("Raw"));
  EXPECT_EQ(window->ConsoleCommands().LogStatusText(), "Logging to board.raw");
  std::string sent;
  for (int i = 0; i < 8; ++i) {
    const std::string chunk = std::string(1, '\0') + "block " + std::to_string(i) + std::string(2000, 'a' + i) +
                              std::string(2, '\0') + "\r\n";
    board.Send(chunk);
    sent += chunk;
    // One block at a time: the line holds no more than a few.
    const std::string tail = std::string(8, static_cast<char>('a' + i)) + "\r\n";
    ASSERT_TRUE(WaitUntil([&] { return console->Model().Text().ends_with(tail); }));
  }
  board.Send("end");
  sent += "end";
  ASSERT_TRUE(WaitUntil([&] { return console->Model().Text().ends_with("end"); }));
  EXPECT_LT(console->Model().Length(), sent.size()) << "the console trimmed";
  EXPECT_TRUE(FileText(path) == sent) << "the raw log differs from what the board sent";

  PickFromContextMenu(QStringLiteral("Stop logging"));
  EXPECT_EQ(window->ConsoleCommands().LogStatusText(), "");
  BoardSends("more", console->Model().Text() + "more");
  EXPECT_TRUE(FileText(path) == sent) << "nothing is logged once stopped";
}

// While the board says nothing, no write would find that the file has gone.
TEST_F(PasteLogTest, ALogFileRemovedWhileTheLineIsQuietIsToldWithoutWaitingForAByte) {
  const fs::path path = fs::current_path() / "quiet.log";
  ASSERT_TRUE(window->ConsoleCommands().StartLog(path.string(), TLogForm::Text));
  ASSERT_EQ(window->ConsoleCommands().LogStatusText(), "Logging to quiet.log");
  fs::remove(path);
  ASSERT_TRUE(WaitUntil([&] { return !desktop.messages.empty(); })) << "the removal was never told";
  EXPECT_EQ(desktop.messages[0].text,
            "Logging stopped: the log could not be written.\n" + path.string() + ": the file was removed");
  EXPECT_EQ(window->ConsoleCommands().LogStatusText(), "");
  EXPECT_FALSE(window->ConsoleCommands().SessionLog().IsOpen());
  EXPECT_EQ(board.TakeAvailable(), "") << "nothing went to the board";
}

TEST_F(PasteLogTest, TheTextLogStampsEveryLineAndMarksTypedOnesAndGoesOnAnExistingFile) {
  dir.Write("session.txt", "yesterday\n");
  const fs::path path = fs::current_path() / "session.txt";
  LogFromTheMenu(path, QStringLiteral("Text"));
  EXPECT_TRUE(StatusSaid("The log goes on at the end of the existing " + path.string()));
  BoardSends("> ", "> ");
  Type(console, 'x');
  EXPECT_EQ(board.Receive(1), "x");
  BoardSends("x ok\r\n", "> x ok\r\n");
  window->ConsoleCommands().StopLog();

  std::istringstream in(FileText(path));
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "yesterday");
  const std::regex stamp(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d)");
  std::string texts;
  while (std::getline(in, line)) {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(line, m, stamp)) << line;
    texts += m.suffix().str() + "|";
  }
  EXPECT_EQ(texts, "   > | > x|    ok|");
}

struct FailureCase : NamedCase {
  // Makes the log's file unwritable once it is open; false when this machine cannot.
  std::function<bool(const fs::path& dir)> breakIt;
  const char* reason;
  const char* cannot = "cannot break a log here";  // the skip's reason where breakIt fails
};

class LogFailure : public PasteLogTest, public ::testing::WithParamInterface<FailureCase> {
 protected:
  void TearDown() override {
    // The unmount comes before the base class tears down, while the fixture's own set-up is still
    // in place.
    if (mounted_) ::umount(mounted_->c_str());
    PasteLogTest::TearDown();
  }
 public:
  // Static and public because the lambdas in the case table set it without having a fixture
  // object. The test resets it first, so a mount from an earlier case is not unmounted twice.
  static inline std::optional<fs::path> mounted_;
};

TEST_P(LogFailure, StopsTheLogWithAMessageAndTheConsoleGoesOn) {
  const fs::path logs = fs::current_path() / "logs";
  fs::create_directory(logs);
  LogFailure::mounted_.reset();
  if (!GetParam().breakIt(logs)) GTEST_SKIP() << GetParam().cannot;
  const std::string path = (logs / "session.raw").string();
  ASSERT_TRUE(window->ConsoleCommands().StartLog(path, TLogForm::Raw));
  EXPECT_EQ(window->ConsoleCommands().LogStatusText(), "Logging to session.raw");
  uint64_t sent = 0;
  for (int i = 0; i < 40 && window->ConsoleCommands().SessionLog().IsOpen(); ++i) {
    const std::string chunk = std::to_string(i) + std::string(3998, '.') + "\r\n";
    board.Send(chunk);
    sent += chunk.size();
    WaitUntil([&] { return console->Model().Text().ends_with(chunk) || !window->ConsoleCommands().SessionLog().IsOpen(); });
  }
  ASSERT_TRUE(WaitUntil([&] { return !desktop.messages.empty(); }));
  // Every byte the board sent is read before the key, so that the key's echo is what follows it.
  ASSERT_TRUE(WaitUntil([&] { return window->Line().BytesRead() >= sent; }));
  EXPECT_EQ(desktop.messages.back().text,
            "Logging stopped: the log could not be written.\n" + path + ": " + GetParam().reason);
  EXPECT_EQ(window->ConsoleCommands().LogStatusText(), "");
  Type(console, 'k');
  EXPECT_EQ(board.Receive(1), "k") << "the line goes on";
  BoardSends("k!", console->Model().Text() + "!");
}

INSTANTIATE_TEST_SUITE_P(
    Console, LogFailure,
    ::testing::Values(
        FailureCase{"RemovedDirectory",
                    [](const fs::path& logs) {
                      // Removed once the log is open: a timer does it after the first read.
                      QTimer::singleShot(200, [logs] { fs::remove_all(logs); });
                      return true;
                    },
                    "the file was removed"},
        FailureCase{"FullSmallFilesystem",
                    [](const fs::path& logs) {
                      if (::geteuid() != 0) return false;
                      if (::mount("tmpfs", logs.c_str(), "tmpfs", 0, "size=64k") != 0) return false;
                      LogFailure::mounted_ = logs;
                      return true;
                    },
                    "No space left on device", "mounting a small tmpfs needs root"}),
    CaseName());

}  // namespace
}  // namespace marlix::test
