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
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "board_link.h"
#include "console_edit.h"
#include "console_model.h"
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

/** Runs the event loop until the condition holds; false when it did not within the bound. */
inline bool WaitUntil(const std::function<bool()>& condition, int boundMs = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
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
  void Send(std::string_view bytes) const { ASSERT_TRUE(PseudoTerminal::Send(bytes)) << bytes.size() << " bytes"; }
  /** From now on the board can hold the program's output off with XOFF (HoldOff) and let it go
      on with XON (Resume), as a board with software flow control does. Call it once the
      program has opened the line, which puts it in raw mode. */
  void UseFlowControl() const { ASSERT_TRUE(PseudoTerminal::UseFlowControl()); }
  void HoldOff() const { Send("\x13"); }
  void Resume() const { Send("\x11"); }
  /** Runs the event loop until count bytes came from the program (or the bound ran out). */
  std::string Receive(size_t count) const {
    std::string got;
    WaitUntil([&] {
      got += TakeAvailable();
      return got.size() >= count;
    });
    return got;
  }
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
    ASSERT_GE(CommId, 0);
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

  TConsoleEdit* console = nullptr;
};

}  // namespace marlix::test
