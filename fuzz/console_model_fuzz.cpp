// The console model driven by a stream of operations: receptions (straight, or read from the
// line into the console), typed characters, caret and selection moves, paste, cut, delete,
// clear, find and replace. After each operation the text, the selection, the changes told and
// the display that follows them are checked.
//
// Input: a sequence of operations, each an opcode byte and its arguments (see Step()).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "board_link.h"
#include "console_display.h"
#include "console_model.h"
#include "console_reader.h"
#include "fuzz_check.h"
#include "recording_desktop.h"
#include "scripted_device.h"

namespace {

using marlix::TConsoleChange;
using marlix::TConsoleModel;
using marlix::fuzz::Check;
using marlix::fuzz::FuzzInput;

enum Op : uint8_t {
  kReceive,        // a reception: u16 length (at most 4000 taken), a text repeated to that length
  kReadLine,       // the same bytes arrive on the line instead; one read of the console
  kType,           // one typed character
  kTypeRun,        // a length byte, then that many typed characters
  kSelect,         // u16 anchor, u16 caret, taken modulo a little beyond the text
  kCaretToEnd,
  kPaste,          // a text, pasted as the clipboard gives it
  kPasteBytes,     // a text, put in place of the selection as it is
  kCut,
  kDeleteSelection,
  kDeleteForward,
  kClear,
  kFind,           // an options byte, a text
  kReplaceNext,    // an options byte, a text, its replacement
  kReplaceAll,     // an options byte, a text, its replacement
  kOpCount
};

bool InPair(const std::string& text, size_t pos) {
  return pos > 0 && pos < text.size() && text[pos - 1] == '\r' && text[pos] == '\n';
}

class ConsoleRun {
 public:
  ConsoleRun() {
    model_.OnChange([this](const TConsoleChange& change) { Changed(change); });
    model_.OnSelection([this](TConsoleModel::TSelectionCause) { selectionAfterChange_ = true; });
  }

  void Step(FuzzInput& in) {
    const uint8_t op = in.Byte() % kOpCount;
    const size_t lengthBefore = model_.Length();
    const int16_t echoBefore = model_.EchoPending();
    switch (op) {
      case kReceive: {
        const std::string bytes = in.Run();
        const size_t anchor = model_.Anchor();
        const size_t caret = model_.Caret();
        model_.Receive(bytes);
        CheckReception(std::string_view(bytes).substr(0, TConsoleModel::kMaxReception), echoBefore, lengthBefore,
                       anchor, caret);
        break;
      }
      case kReadLine: {
        const std::string bytes = in.Run();
        if (!bytes.empty()) port_->Feed(bytes);
        const marlix::TLineRead read = marlix::ReadLineIntoConsole(line_, model_);
        Check(read.Count <= marlix::kRxReadMax, "a read of the line brings at most 4000 bytes");
        Check(model_.Length() <= TConsoleModel::kTextLength, "a reception leaves at most 8192 bytes");
        break;
      }
      case kType:
        Type(in.Byte());
        break;
      case kTypeRun:
        for (int n = in.Byte() % 64; n > 0 && !in.Done(); --n) Type(in.Byte());
        break;
      case kSelect: {
        const size_t span = model_.Length() + 4;
        const size_t anchor = in.U16() % span;
        const size_t caret = in.U16() % span;
        model_.SetSelection(anchor, caret);
        break;
      }
      case kCaretToEnd:
        model_.CaretToEnd();
        Check(model_.Caret() == model_.Length() && !model_.HasSelection(), "the caret goes to the end");
        break;
      case kPaste:
        model_.ReplaceSelection(marlix::ConsoleBytes(in.Text()));
        CheckEditLimit(lengthBefore);
        break;
      case kPasteBytes:
        model_.ReplaceSelection(in.Text());
        CheckEditLimit(lengthBefore);
        break;
      case kCut: {
        const std::string cut = model_.SelectedBytes();
        (void)marlix::PlainText(cut);
        model_.DeleteSelection();
        Check(model_.Length() == lengthBefore - cut.size(), "a cut removes what was selected");
        break;
      }
      case kDeleteSelection:
        model_.DeleteSelection();
        Check(!model_.HasSelection(), "nothing is selected after a delete");
        break;
      case kDeleteForward: {
        // Del takes the selection, or the character after the caret, a CR LF as one.
        const std::string& text = model_.Text();
        const size_t caret = model_.Caret();
        size_t gone = model_.SelEnd() - model_.SelStart();
        if (gone == 0 && caret < text.size()) gone = text.compare(caret, 2, "\r\n") == 0 ? 2 : 1;
        model_.DeleteForward();
        Check(model_.Length() + gone == lengthBefore, "Del deletes the selection or the character after the caret");
        break;
      }
      case kClear:
        model_.Clear();
        Check(model_.Length() == 0 && model_.Caret() == 0, "a cleared console is empty");
        break;
      case kFind: {
        const uint8_t options = in.Byte();
        const std::string what(in.Text());
        if (model_.Find(what, {(options & 1) != 0, (options & 2) != 0})) CheckMatch(what, (options & 1) != 0);
        Check(model_.Length() == lengthBefore, "a search changes no text");
        break;
      }
      case kReplaceNext: {
        const uint8_t options = in.Byte();
        const std::string what(in.Text());
        const std::string with(in.Text());
        if (model_.ReplaceNext(what, with, {(options & 1) != 0, (options & 2) != 0}))
          CheckMatch(what, (options & 1) != 0);
        CheckEditLimit(lengthBefore);
        break;
      }
      case kReplaceAll: {
        const uint8_t options = in.Byte();
        const std::string what(in.Text());
        const std::string with(in.Text());
        const int count = model_.ReplaceAll(what, with, (options & 1) != 0);
        Check(count >= 0, "a replacement count is never negative");
        const size_t replaced = static_cast<size_t>(count);
        Check(model_.Length() + replaced * what.size() == lengthBefore + replaced * with.size(),
              "every replacement swaps one match for the replacement");
        CheckEditLimit(lengthBefore);
        break;
      }
      default:
        break;
    }
    // Comparing whole texts after every step of a long run would leave little time for
    // anything else; on a long text every 16th step and the last one do.
    CheckState(model_.Length() <= 1024 || ++steps_ % 16 == 0);
  }

  void Finish() { CheckState(true); }

 private:
  void Type(uint8_t code) {
    const size_t lengthBefore = model_.Length();
    // Backspace takes the character at the end, a CR LF as one: the input line is the last.
    const std::string& text = model_.Text();
    const size_t end = text.size();
    const size_t gone = end == 0 ? 0 : end >= 2 && text.compare(end - 2, 2, "\r\n") == 0 ? 2 : 1;
    model_.TypeChar(code);
    if (code == 8)
      Check(model_.Length() + gone == lengthBefore, "Backspace deletes the character at the end");
    if (code == 13 || code == 9 || (code >= 0x20 && code != 0x7F))
      Check(!model_.Text().empty() && model_.Text().back() == static_cast<char>(code == 13 ? '\r' : code),
            "a typed character shows at the end");
    Check(model_.Caret() == model_.Length() && !model_.HasSelection(), "typing leaves the caret at the end");
    Check(model_.EchoPending() == 1, "every typed character awaits its echo");
    CheckEditLimit(lengthBefore);
  }

  // Received bytes are appended at the end, echo and lone Backspace aside; the selection stays
  // unless trimming cut into it, and a caret at the end stays at the end.
  void CheckReception(std::string_view bytes, int16_t echoBefore, size_t lengthBefore, size_t anchorBefore,
                      size_t caretBefore) {
    Check(model_.Length() <= TConsoleModel::kTextLength, "a reception leaves at most 8192 bytes");
    if (bytes.empty()) return;
    const bool loneBackspace = bytes.size() == 1 && bytes[0] == 8;
    const size_t grown = loneBackspace ? 0 : bytes.size() - (echoBefore == 1 ? 1 : 0);
    const bool trimmed = model_.Length() < lengthBefore + grown;
    if (!trimmed) {
      const bool atEnd = anchorBefore == lengthBefore && caretBefore == lengthBefore;
      // A position at a lone CR that the reception gave its LF moves behind the LF.
      const auto kept = [&](size_t before, size_t after) {
        return after == before || (before == lengthBefore && after == before + 1 && InPair(model_.Text(), before));
      };
      if (atEnd) Check(model_.Caret() == model_.Length() && !model_.HasSelection(), "a caret at the end stays at the end");
      else Check(kept(anchorBefore, model_.Anchor()) && kept(caretBefore, model_.Caret()), "a reception leaves the selection");
    }
    if (loneBackspace) {
      Check(model_.EchoPending() == echoBefore, "a received Backspace is not shown and leaves the echo");
      return;
    }
    Check(model_.EchoPending() == 0, "a reception takes the echo");
    const std::string_view rest = bytes.substr(echoBefore == 1 ? 1 : 0);
    if (rest.empty()) return;
    const std::string& text = model_.Text();
    Check(text.size() >= rest.size() && text.compare(text.size() - rest.size(), rest.size(), rest) == 0,
          "the received bytes stand at the end");
  }

  // The user's edits never take the text past its limit; they may keep what a reception left.
  void CheckEditLimit(size_t lengthBefore) {
    if (model_.Length() > lengthBefore)
      Check(model_.Length() <= TConsoleModel::kTextLimit, "an edit stays within 8191 bytes");
  }

  // A match is selected; where it begins or ends between the CR and the LF of a pair, that end
  // of the selection lies behind the LF.
  void CheckMatch(const std::string& what, bool matchCase) {
    const std::string& text = model_.Text();
    const auto behindPair = [&text](size_t pos) { return pos >= 2 && text.compare(pos - 2, 2, "\r\n") == 0; };
    bool found = false;
    for (const size_t start : {model_.SelStart(), model_.SelStart() - 1}) {
      if (start != model_.SelStart() && !behindPair(model_.SelStart())) continue;
      for (const size_t end : {model_.SelEnd(), model_.SelEnd() - 1}) {
        if (end != model_.SelEnd() && !behindPair(model_.SelEnd())) continue;
        if (end < start || end - start != what.size()) continue;
        found = found || !matchCase || text.compare(start, what.size(), what) == 0;
      }
    }
    Check(found, "a match found is selected");
  }

  void Changed(const TConsoleChange& change) {
    Check(change.Start <= change.End && change.End <= shadow_.size(), "a change lies within the text");
    shadow_.replace(change.Start, change.End - change.Start, change.Bytes);
    const marlix::TDisplayEdit edit = display_.Apply(change);
    Check(edit.Start <= edit.End && edit.End <= shown_.size(), "a display edit lies within the display");
    shown_.replace(edit.Start, edit.End - edit.Start, edit.Text);
    selectionAfterChange_ = false;
  }

  void CheckState(bool whole) {
    const std::string& text = model_.Text();
    Check(text.size() <= TConsoleModel::kTextLength, "the console holds at most 8192 bytes");
    Check(model_.Anchor() <= text.size() && model_.Caret() <= text.size(), "the selection lies within the text");
    Check(!InPair(text, model_.Anchor()) && !InPair(text, model_.Caret()), "no position splits a CR LF");
    Check(model_.EchoPending() == 0 || model_.EchoPending() == 1, "the echo flag is 0 or 1");
    Check(selectionAfterChange_, "every change is followed by the selection");
    Check(shadow_.size() == text.size(), "the changes told make the text");
    if (!whole) return;
    Check(shadow_ == text, "the changes told make the text");
    Check(display_.Text() == text, "the display follows the text");
    Check(shown_ == marlix::DisplayText(text), "the display edits make the display of the text");
    Check(display_.DisplayLength() == shown_.size(), "the display counts its characters");
    for (const size_t pos : {model_.Anchor(), model_.Caret()}) {
      const size_t shown = marlix::DisplayPos(text, pos);
      Check(shown <= shown_.size(), "a position shows within the display");
      Check(marlix::BytePos(text, shown) == pos, "a position maps to the display and back");
      Check(display_.DisplayPosOf(pos) == shown && display_.BytePosOf(shown) == pos,
            "the display maps a position from either end as from the start");
    }
  }

  // The scripted line reads the tick clock; a virtual one keeps every run the same.
  marlix::VirtualTickClock clock_{0};
  marlix::TBoardLine line_{clock_};
  marlix::test::ScriptedPort port_{line_};
  TConsoleModel model_;
  marlix::TConsoleDisplay display_;
  std::string shadow_;
  std::u16string shown_;
  bool selectionAfterChange_ = true;
  unsigned steps_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  ConsoleRun run;
  while (!in.Done()) run.Step(in);
  run.Finish();
  return 0;
}
