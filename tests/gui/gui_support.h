#pragma once
// Support of the GUI tests: a scratch directory to start the program in, the master side of a
// real pseudo-terminal to play the board, waiting on the event loop, key presses.

#include <stdlib.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QRegion>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "board_line.h"
#include "board_link.h"
#include "console_edit.h"
#include "console_model.h"
#include "deadline.h"
#include "marlix_app.h"
#include "marlix_window.h"
#include "pseudo_terminal.h"
#include "recording_desktop.h"
#include "saved_globals.h"

namespace marlix::test {

inline TMarlixApp& App() { return *static_cast<TMarlixApp*>(QCoreApplication::instance()); }

/** Runs the event loop for a few milliseconds, sleeping while nothing happens. */
inline void Spin(int ms = 10) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

/** Runs the event loop until the condition holds; false when it did not by the deadline,
    which only turns a hang into a failure. A wait for a whole workload rather than for one
    event may give a longer one. */
inline bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound = kEventDeadline) {
  const Deadline deadline(bound);
  while (!condition()) {
    if (deadline.Passed()) return false;
    Spin();
  }
  return true;
}

/** A fresh directory that is the current directory for its lifetime. */
class ScratchDir {
 public:
  ScratchDir() {
    old_ = std::filesystem::current_path();
    char pattern[] = "/tmp/marlix-gui-XXXXXX";
    path_ = ::mkdtemp(pattern);
    std::filesystem::current_path(path_);
  }
  ~ScratchDir() {
    std::filesystem::current_path(old_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(path_ / name, std::ios::binary) << text;
  }

 private:
  std::filesystem::path old_;
  std::filesystem::path path_;
};

/**
 * The board's end of a pseudo-terminal: the program opens the slave by its path. Sending
 * asserts that the line took the bytes; receiving runs the event loop meanwhile, so that the
 * program's timers can write.
 */
class PtyMaster : public PseudoTerminal {
 public:
  void Send(std::string_view bytes) const {
    ASSERT_TRUE(PseudoTerminal::Send(bytes)) << bytes.size() << " bytes";
    sent_ += bytes.size();
  }
  /** Runs the event loop until the program has read every byte sent here so far, whoever read
      them (on its line, opened once on this terminal before anything was sent). */
  [[nodiscard]] bool AllRead(const TBoardLine& line) const {
    return WaitUntil([&] { return line.BytesRead() >= sent_; });
  }
  /** From now on the board can hold the program's output off with XOFF (HoldOff) and let it go
      on with XON (Resume), as a board with software flow control does. Call it once the
      program has opened the line, which puts it in raw mode. */
  void UseFlowControl() const { ASSERT_TRUE(PseudoTerminal::UseFlowControl()); }
  void HoldOff() const { Send("\x13"); }
  void Resume() const { Send("\x11"); }
  /** What the program has written that has come and was not taken yet, without waiting. */
  std::string TakeAvailable() const {
    std::string got = PseudoTerminal::TakeAvailable();
    taken_ += got.size();
    return got;
  }
  /** Runs the event loop until count bytes came from the program (or the deadline passed). */
  std::string Receive(size_t count) const {
    std::string got;
    WaitUntil([&] {
      got += TakeAvailable();
      return got.size() >= count;
    });
    return got;
  }
  /**
   * Everything the program has sent on its line (opened once on this terminal) that was not
   * taken here yet; empty when it sent nothing more. The line counts the bytes it took, so this
   * waits for exactly those to come through the terminal rather than for a while.
   */
  std::string SentAndNotTaken(const TBoardLine& line) const {
    std::string got = TakeAvailable();
    TCommOutState out;
    if (!line.OutState(out)) return got;
    WaitUntil([&] {
      got += TakeAvailable();
      return taken_ >= out.Taken;
    });
    EXPECT_EQ(out.Waiting, 0u) << "bytes wait to be sent";
    return got;
  }

 private:
  mutable uint64_t taken_ = 0;  // bytes taken from the terminal so far
  mutable uint64_t sent_ = 0;   // bytes sent to the program so far
};

inline std::string PortIni(const std::string& port, const std::string& more = {}) {
  return "CommPort=" + port + "\nBaudRate=9600\nBitsPerWord=8\nParity=0\nNumberStopBits=0\n" + more;
}

/** Collects the regions that a widget paints. */
class PaintRecorder : public QObject {
 public:
  PaintRecorder(QWidget* widget, QRegion* painted) : widget_(widget), painted_(painted) {
    widget_->installEventFilter(this);
  }
  ~PaintRecorder() override { widget_->removeEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) *painted_ += static_cast<QPaintEvent*>(event)->region();
    return false;
  }

 private:
  QWidget* widget_;
  QRegion* painted_;
};

/** Waits until the widget has painted every update asked for so far: a one-pixel update at
    mark is painted in the same pass as all that are outstanding, so once it is in, nothing
    earlier is left. Pick a mark inside what the test expects painted anyway. */
inline void PaintOutstanding(QWidget* widget, QPoint mark) {
  QRegion barrier;
  PaintRecorder recorder(widget, &barrier);
  widget->update(QRect(mark, QSize(1, 1)));
  ASSERT_TRUE(WaitUntil([&] { return barrier.contains(mark); })) << "the widget was not painted";
}

/** Sends a key press to the widget as the keyboard would. */
inline void Press(QWidget* widget, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
                  const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, mods, text);
  QCoreApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, mods, text);
  QCoreApplication::sendEvent(widget, &release);
}

inline void Type(QWidget* widget, char c) {
  Press(widget, c >= 'a' && c <= 'z' ? Qt::Key_A + (c - 'a') : c, Qt::NoModifier, QString(QChar(c)));
}

/**
 * Each test starts the program afresh in a scratch directory, with the desktop services
 * recorded instead of shown, and closes its window at the end.
 */
class GuiTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (TMarlixWindow* window = App().MainWindow()) window->CloseWindow();
  }
  test::SavedGlobals saved_;
  TMarlixWindow* Start(const std::string& ini) {
    dir.Write("MRLXDEV.INI", ini);
    App().InitMainWindow();
    return App().MainWindow();
  }

  ScratchDir dir;
  RecordingDesktop desktop;
};

/** A GuiTest whose program starts with its line open on a pseudo-terminal that plays the board. */
class BoardWindowTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    ASSERT_TRUE(board.Ok());
    window = Start(PortIni(board.SlavePath(), MoreIni()));
    ASSERT_GE(window->Line().Id(), 0);
  }
  /** More lines of the configuration than the port's. */
  virtual std::string MoreIni() const { return {}; }

  PtyMaster board;
  TMarlixWindow* window = nullptr;
};

/** The window on a board, with its console at hand. */
class ConsoleWindowTest : public BoardWindowTest {
 protected:
  void SetUp() override {
    BoardWindowTest::SetUp();
    if (HasFatalFailure()) return;
    console = window->Console();
  }
  /** The board sends the bytes; waits until the console shows what it should then hold. */
  void BoardSends(const std::string& bytes, const std::string& consoleAfter) {
    board.Send(bytes);
    // What the user sees: the text in the console and, a frame later at most, on the screen.
    EXPECT_TRUE(WaitUntil([&] { return console->Model().Text() == consoleAfter && !console->ViewLags(); }))
        << "console holds \"" << console->Model().Text() << "\"";
  }

  /** What the program sent the board from the last look until now: Escape, which changes
      nothing in the console, goes to the board behind all of it and marks its end. */
  std::string SentUntilNow() {
    Press(console, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
    std::string got;
    EXPECT_TRUE(WaitUntil([&] {
      got += board.TakeAvailable();
      return got.ends_with('\x1b');
    })) << "the marker never reached the board";
    if (got.ends_with('\x1b')) got.pop_back();
    return got;
  }

  TConsoleEdit* console = nullptr;
};

}  // namespace marlix::test
