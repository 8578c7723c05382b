#pragma once
// Support of the GUI tests: a scratch directory to start the program in, the master side of a
// real pseudo-terminal to play the board, waiting on the event loop, key presses.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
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

/** The board's end of a pseudo-terminal: the program opens the slave by its path. */
class PtyMaster {
 public:
  PtyMaster() {
    fd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ >= 0 && ::grantpt(fd_) == 0 && ::unlockpt(fd_) == 0) name_ = ::ptsname(fd_);
  }
  ~PtyMaster() { Close(); }
  /** The board's end goes away: the program's end of the line hangs up. */
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  PtyMaster(const PtyMaster&) = delete;
  PtyMaster& operator=(const PtyMaster&) = delete;

  const std::string& SlaveName() const { return name_; }
  bool Ok() const { return !name_.empty(); }

  void Send(const std::string& bytes) const {
    ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  /** Writes what the line takes now of the bytes; the count. */
  size_t Offer(std::string_view bytes) const {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    return n > 0 ? static_cast<size_t>(n) : 0;
  }
  /** From now on the board can hold the program's output off with XOFF (HoldOff) and let it go
      on with XON (Resume), as a board with software flow control does. Call it once the
      program has opened the line, which puts it in raw mode. */
  void UseFlowControl() const {
    termios t{};
    // The termios of a pseudo-terminal's master are those of its slave.
    ASSERT_EQ(::tcgetattr(fd_, &t), 0);
    t.c_iflag |= IXON;
    ASSERT_EQ(::tcsetattr(fd_, TCSANOW, &t), 0);
  }
  void HoldOff() const { Send("\x13"); }
  void Resume() const { Send("\x11"); }
  /** What the program has written and nobody has read yet. */
  std::string TakeAvailable() const {
    std::string out;
    char buf[512];
    for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    return out;
  }
  /** Runs the event loop until count bytes came from the program (or the bound ran out). */
  std::string Receive(size_t count) const {
    std::string got;
    WaitUntil([&] {
      got += TakeAvailable();
      return got.size() >= count;
    });
    return got;
  }
  /** True while the program holds the slave open. */
  bool SlaveOpen() const {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) >= 0 && !(p.revents & POLLHUP);
  }

 private:
  int fd_ = -1;
  std::string name_;
};

inline std::string PortIni(const std::string& port, const std::string& more = {}) {
  return "CommPort=" + port + "\nBaudRate=9600\nBitsPerWord=8\nParity=0\nNumberStopBits=0\n" + more;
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

}  // namespace marlix::test
