// A board that misbehaves, replayed through the program's real pseudo-terminal path: floods of
// text into the console, NUL bytes, only "Q"s and long bursts of hex and garbage to an open
// oscilloscope and spectrum analyzer, garbage while a download runs. A thread plays the board
// so that the program is flooded while its own event loop runs. Deadlines only keep a broken
// build from hanging.

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "controls_menu.h"
#include "dialog_controls.h"
#include "frame_receiver.h"
#include "gui_support.h"
#include "line_watch.h"
#include "modal_watch.h"
#include "named_case.h"
#include "scope_dialog.h"
#include "spectrum_dialog.h"

namespace marlix::test {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

/** The resident set of this process, in bytes. */
size_t ResidentBytes() {
  size_t pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return resident * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

/**
 * The board's end of a pseudo-terminal, written by a thread of its own as fast as the line
 * takes the bytes, in writes of at most `piece` bytes; over and over when `repeat`, until
 * stopped.
 */
class FloodingBoard {
 public:
  FloodingBoard() = default;
  ~FloodingBoard() { Stop(); }
  FloodingBoard(const FloodingBoard&) = delete;
  FloodingBoard& operator=(const FloodingBoard&) = delete;

  const std::string& SlavePath() const { return line_.SlavePath(); }

  void Flood(std::string bytes, size_t piece, bool repeat = false) {
    Stop();
    stop_ = false;
    fed_ = 0;
    done_ = false;
    thread_ = std::thread([this, bytes = std::move(bytes), piece, repeat] {
      size_t at = 0;
      while (!stop_ && at < bytes.size()) {
        pollfd p{line_.MasterFd(), POLLOUT, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        const size_t n = line_.Offer(std::string_view(bytes).substr(at, piece));
        at += n;
        fed_ += n;
        written_ += n;
        if (repeat && at == bytes.size()) at = 0;
      }
      done_ = true;
    });
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  /** Bytes the last flood has written to the line so far. */
  size_t Fed() const { return fed_; }
  bool Done() const { return done_; }
  /** Bytes written to the line since it was made, by floods and Put alike. */
  uint64_t Written() const { return written_; }

  /** What the program has written since the last call. */
  std::string TakeAvailable() { return line_.TakeAvailable(); }
  /** Writes a few bytes at once, without running the event loop: what waits on the line when
      the program next reads. */
  void Put(const std::string& bytes) {
    ASSERT_TRUE(line_.Send(bytes)) << bytes.size() << " bytes";
    written_ += bytes.size();
  }
  /** Sends the bytes, running the event loop until the line has taken them all. */
  void Send(const std::string& bytes) {
    Flood(bytes, bytes.size());
    ASSERT_TRUE(WaitUntil([&] { return Done(); })) << "the line took " << Fed() << " of " << bytes.size();
  }

 private:
  PseudoTerminal line_;
  std::thread thread_;
  std::atomic<bool> stop_{true};
  std::atomic<bool> done_{false};
  std::atomic<size_t> fed_{0};
  std::atomic<uint64_t> written_{0};
};

enum class Target { Console, Scope, Spectrum, Download };

struct BadStream : NamedCase {
  Target target;
  std::string (*bytes)();
};

constexpr size_t kFloodBytes = 8u << 20;
constexpr size_t kBurst = 4000;
constexpr int kBursts = 12;

/** Numbered lines, so that where a part of the text came from can be told. */
std::string TextLines(size_t total, bool nulsMixedIn) {
  std::string text;
  text.reserve(total + 64);
  char line[48];
  for (unsigned i = 0; text.size() < total; ++i) {
    std::snprintf(line, sizeof line, "line %08u of what the board says\r\n", i);
    for (const char* c = line; *c; ++c) {
      text += *c;
      if (nulsMixedIn && (c - line) % 3 == 0) text += '\0';
    }
  }
  text.resize(total);
  return text;
}

std::string Garbage(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(n, '\0');
  for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
  return bytes;
}

std::string Bursts(const std::function<std::string(int)>& burst) {
  std::string bytes;
  for (int i = 0; i < kBursts; ++i) bytes += burst(i);
  return bytes;
}

std::string OnlyQs() { return std::string(kBursts * kBurst, 'Q'); }
std::string HexBursts() {
  return Bursts([](int) {
    std::string hex;
    while (hex.size() < kBurst) hex += "0123456789ABCDEFabcdef";
    return hex.substr(0, kBurst);
  });
}
std::string GarbageBursts() {
  return Bursts([](int i) { return Garbage(kBurst, static_cast<unsigned>(i)); });
}

const BadStream kStreams[] = {
    {"TextFlood", Target::Console, [] { return TextLines(kFloodBytes, false); }},
    {"TextWithNuls", Target::Console, [] { return TextLines(kFloodBytes, true); }},
    {"ScopeOnlyQs", Target::Scope, OnlyQs},
    {"ScopeHexBursts", Target::Scope, HexBursts},
    {"ScopeGarbageBursts", Target::Scope, GarbageBursts},
    {"SpectrumOnlyQs", Target::Spectrum, OnlyQs},
    {"SpectrumHexBursts", Target::Spectrum, HexBursts},
    {"SpectrumGarbageBursts", Target::Spectrum, GarbageBursts},
    {"GarbageDuringDownload", Target::Download, [] { return Garbage(64 * 1024, 7); }},
};

constexpr int kRecords = 10;

std::string ObjectFile() {
  std::string text;
  for (int i = 0; i < kRecords; ++i) {
    // Two bytes, 12 34, at byte address 2i.
    const unsigned sum = 2 + 2u * static_cast<unsigned>(i) + 0x12 + 0x34;
    char line[32];
    std::snprintf(line, sizeof line, ":02%04X001234%02X\n", 2 * i, (256 - (sum & 0xFF)) & 0xFF);
    text += line;
  }
  return text + ":00000001FF\n";
}

/** One pass as the board receives it: each record as one word at word address i. */
std::string PassOnTheLine(char pass, unsigned byte) {
  std::string text(1, pass);
  for (unsigned i = 0; i < kRecords; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, ":01%04X00%02X%02X\r\n", i, byte, (256 - ((1 + i + byte) & 0xFF)) & 0xFF);
    text += line;
  }
  return text + ":00000001FF\r\n";
}

/** A scope frame of 512 samples of 0x0123. */
std::string GoodScopeFrame() {
  std::string text;
  for (int i = 0; i < 512; ++i) text += "0123";
  return text + "Q";
}

/** A spectrum frame with its peak, 1280, at bin 82 on a floor of 10. */
std::string GoodSpectrumFrame() {
  std::string text;
  for (int k = 0; k < 256; ++k)
    text += k == 82 ? "03000400" : k == 81 || k == 83 ? "01800200" : "000A0000";
  return text + "Q";
}

class BadStreamTest : public GuiTest, public ::testing::WithParamInterface<BadStream> {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    ASSERT_FALSE(board.SlavePath().empty());
    dir.Write("app.obj", ObjectFile());
    // The console of the board's first desktop, which trims at 8192 characters.
    window = Start(PortIni(board.SlavePath(), "App1TITLE=App\nApp1FILE=app.obj\nConsoleLimit=8191\n"));
    ASSERT_GE(window->Line().Id(), 0);
  }

  void FloodTheConsole(const std::string& bytes);
  template <class Dialog>
  void BurstAnInstrument(uint16_t command, char digit, const std::string& bytes,
                         const std::function<void(const Dialog&)>& drewTheGoodFrame, const std::string& goodFrame);
  void GarbageDuringADownload(const std::string& garbage);

  FloodingBoard board;
  TMarlixWindow* window = nullptr;
};

void BadStreamTest::FloodTheConsole(const std::string& bytes) {
  TConsoleEdit* console = window->Console();
  std::string shown;
  std::copy_if(bytes.begin(), bytes.end(), std::back_inserter(shown), [](char c) { return c != '\0'; });

  // Told after the window's own handler has read the line and shown what came.
  size_t receptions = 0, longestText = 0, longestDocument = 0;
  const QMetaObject::Connection afterEachRead =
      QObject::connect(&window->LineWatch(), &TLineWatch::Readable, [&] {
        ++receptions;
        longestText = std::max(longestText, console->Model().Length());
        longestDocument = std::max(longestDocument, console->ShownLength() + 1);
      });

  const std::string letters = "thequickbrownfoxjumpsoverthelazydog";
  std::string typed, reached;
  size_t residentAt1MB = 0;
  bool typedReachedDuringFlood = false;
  // Typed on a timer all through the flood but its last megabyte, so that the end shows as sent.
  QTimer typist;
  QObject::connect(&typist, &QTimer::timeout, [&] {
    if (board.Fed() >= bytes.size() - (1u << 20) || typed.size() >= 2000) return;
    typed += letters[typed.size() % letters.size()];
    Type(console, typed.back());
  });
  typist.start(1);
  board.Flood(bytes, 65536);
  const bool consumed = WaitUntil(
      [&] {
        reached += board.TakeAvailable();
        if (!residentAt1MB && board.Fed() >= (1u << 20)) residentAt1MB = ResidentBytes();
        if (board.Done() && !typedReachedDuringFlood) typedReachedDuringFlood = reached == typed;
        const std::string& text = console->Model().Text();
        return board.Done() && text.size() >= 4096 && text.compare(text.size() - 4096, 4096, shown, shown.size() - 4096) == 0;
      },
      std::chrono::minutes(5));
  QObject::disconnect(afterEachRead);
  typist.stop();
  ASSERT_TRUE(consumed) << "fed " << board.Fed() << " of " << bytes.size();
  const size_t residentAt8MB = ResidentBytes();

  EXPECT_GT(receptions, 100u);
  EXPECT_LE(longestText, TConsoleModel::kTextLength);
  EXPECT_LE(longestDocument, TConsoleModel::kTextLength + 1);
  EXPECT_GE(typed.size(), 20u) << "the typist's timer was starved";
  EXPECT_TRUE(WaitUntil([&] {
    reached += board.TakeAvailable();
    return reached.size() >= typed.size();
  }));
  EXPECT_EQ(reached, typed) << "every typed character reaches the line once, in order";
  EXPECT_TRUE(typedReachedDuringFlood) << "typed characters waited for the flood to end";
  // The sanitizer's quarantine holds freed memory back, so only a plain build can tell.
  if (!kAddressSanitizer) {
    EXPECT_LT(residentAt8MB, residentAt1MB + (4u << 20)) << "from " << residentAt1MB << " to " << residentAt8MB;
  }
}

template <class Dialog>
void BadStreamTest::BurstAnInstrument(uint16_t command, char digit, const std::string& bytes,
                                      const std::function<void(const Dialog&)>& drewTheGoodFrame,
                                      const std::string& goodFrame) {
  board.Put("Marlix> ");
  std::string sent;
  bool ran = false;
  OnModal watch([&](QWidget* modal) {
    auto* dialog = qobject_cast<Dialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    ran = true;
    const FrameReceiver& receiver = dialog->Receiver();
    EXPECT_TRUE(WaitUntil([&] { return (sent += board.TakeAvailable()).size() >= 3; }));
    EXPECT_EQ(sent.substr(0, 3), std::string("RP") + digit);
    Click(dialog, kPlotDialogStart);  // in recurrent sweep: every frame drawn asks for the next

    size_t longest = 0;
    int drawn = 0;
    bool wasReady = false;
    // The board's program echoes its digit, then floods.
    board.Flood(digit + bytes, kBurst);
    const bool settled = WaitUntil(
        [&] {
          sent += board.TakeAvailable();
          const bool ready = receiver.RxState() == RX_FRAME_READY;
          if (wasReady && !ready) ++drawn;
          wasReady = ready;
          longest = std::max(longest, receiver.FrameText().size());
          // Settled once the program has read all of the flood and drawn the last frame in it.
          return board.Done() && window->Line().BytesRead() >= board.Written() && !ready;
        });
    EXPECT_TRUE(settled) << "read " << window->Line().BytesRead() << " of " << board.Written();
    EXPECT_LE(longest, kFrameTextSize - 1);
    EXPECT_GE(drawn, 3) << "frames stopped being drawn";

    // A good frame after the bad ones is drawn as it should be.
    Click(dialog, kPlotDialogStart);
    board.Send(goodFrame);
    EXPECT_TRUE(WaitUntil([&] {
      sent += board.TakeAvailable();
      return receiver.RxState() == RX_FRAME_READY;
    })) << "the good frame did not complete";
    EXPECT_TRUE(WaitUntil([&] { return receiver.RxState() != RX_FRAME_READY; }));
    drewTheGoodFrame(*dialog);
    Click(dialog, kPlotDialogExit);
  });
  ASSERT_TRUE(window->Dispatch(command));
  EXPECT_TRUE(ran);
  sent += board.TakeAvailable();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back(), 'R') << "Exit sent the board back to its monitor";
  EXPECT_TRUE(desktop.messages.empty()) << desktop.messages[0].text;
}

void BadStreamTest::GarbageDuringADownload(const std::string& garbage) {
  board.Put("Marlix> ");
  board.Flood(garbage, 256, true);
  ASSERT_TRUE(window->Dispatch(kCmApplicationBase + 1));
  board.Stop();
  EXPECT_TRUE(desktop.messages.empty()) << desktop.messages[0].text;
  EXPECT_EQ(desktop.waitCursorDepth, 0);
  std::string sent;
  EXPECT_TRUE(WaitUntil([&] {
    sent += board.TakeAvailable();
    return !sent.empty() && sent.back() == 'G';
  }));
  EXPECT_EQ(sent, "R\r\nR" + PassOnTheLine('H', 0x12) + PassOnTheLine('L', 0x34) + "G");

  // What the garbage left on the line comes first; what the loaded board says then is shown.
  const std::string answer = "\r\nLoaded 10 words at 0000-0009, checksums OK\r\nMarlix> ";
  board.Send(answer);
  const std::string& text = window->Console()->Model().Text();
  EXPECT_TRUE(WaitUntil([&] { return text.size() >= answer.size() && text.ends_with(answer); }));
}

TEST_P(BadStreamTest, NothingGrowsHangsOrIsLost) {
  const BadStream& s = GetParam();
  const std::string bytes = s.bytes();
  switch (s.target) {
    case Target::Console:
      FloodTheConsole(bytes);
      break;
    case Target::Scope:
      BurstAnInstrument<TScopeDialog>(
          kCmScope, '1', bytes,
          [](const TScopeDialog& scope) {
            ASSERT_EQ(scope.LastFrame().size(), 512u);
            for (const ScopeSample& sample : scope.LastFrame()) EXPECT_EQ(sample.Value, 0x0123) << sample.Index;
          },
          GoodScopeFrame());
      break;
    case Target::Spectrum:
      BurstAnInstrument<TSpectrumDialog>(
          kCmSpectrum, '2', bytes,
          [](const TSpectrumDialog& analyzer) {
            EXPECT_EQ(analyzer.LastFrame().size(), 256u);
            EXPECT_EQ(analyzer.Readout().toStdString(), "peak bin 82  value 1280");
          },
          GoodSpectrumFrame());
      break;
    case Target::Download:
      GarbageDuringADownload(bytes);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, BadStreamTest, ::testing::ValuesIn(kStreams),
                         CaseName());

}  // namespace
}  // namespace marlix::test
