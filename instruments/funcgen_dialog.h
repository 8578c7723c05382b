#pragma once
// The function generator dialog.

#include <QLabel>
#include <QRadioButton>
#include <QRect>
#include <QScrollBar>
#include <QStyle>
#include <memory>
#include <optional>
#include <string_view>

#include "funcgen_model.h"
#include "instrument_dialog.h"
#include "instrument_settings.h"

class QMenu;

namespace marlix {

class TScrollEnds;

/** Where a part of a scroll bar (an arrow, the shaft above or below the thumb, the thumb) is, in
    the bar's own coordinates, as its style lays it out at its present position. */
QRect ScrollBarPart(const QScrollBar* bar, QStyle::SubControl part);

/**
 * The function generator ("DIALOG_FUNCGEN"): starts the board's program "3" and sends the
 * amplitude, the frequency and the waveform as one command line at set-up and after every
 * change. The two vertical scroll bars give their words as 0x8000 minus the thumb's position;
 * the texts under them show the words in volts peak to peak and in hertz.
 *
 * A scroll action ends, and the bar's value, its text and one command line follow, when the
 * mouse button is released on the bar (after an arrow click however long held, a shaft click or
 * a drag of the thumb), at each step made with the keyboard or the wheel, and at a move that
 * the bar's own menu makes. While the mouse holds the bar nothing is sent and the text stays;
 * a tooltip beside the bar tells the word and the text that the release will send. A held scroll
 * key steps the bar and its text at each auto-repeat and sends one line when it is released.
 *
 * With "Remember settings" on, set-up starts from the kept waveform and bar positions, and
 * the dialog keeps them when it ends.
 *
 * A value can also be typed: a double-click on a bar's text, the text's right-click menu, or
 * the keys F (frequency) and A (amplitude) ask for it, and the bar goes to the position nearest
 * it, with one line, as if the bar had been scrolled there.
 */
class TFuncGenDialog : public TInstrumentDialog {
  Q_OBJECT

 public:
  TFuncGenDialog(QWidget* parent, TBoardLine& line, std::string_view resourceName);

  /** Empties the serial input: one read, whose bytes are not used. While the line is lost the
      window title says so (LostLineText after the caption). */
  void Poll() override;

  /** The end of a scroll action on the amplitude bar: AmplWord and its text, then the line. */
  void AmplScrolled();
  /** The end of a scroll action on the frequency bar: FreqWord and its text, then the line. */
  void FreqScrolled();
  /** The command line of the settings: "P", AmplWord, FreqWord, the waveform code and 0. */
  void SendSettings();

  /** Puts the frequency bar at the position nearest hz and sends one line, as FreqScrolled does;
      a value beyond an end of the bar takes that end, and the status line says so. */
  void SetFrequency(double hz);
  /** The same for the amplitude bar and a value in volts peak to peak. */
  void SetAmplitude(double vpp);
  /** Ask for a value in a small input dialog ("EntryDialog") and set it; nothing changes when
      the dialog is cancelled, and a text that is no number is offered again with the reason. */
  void AskFrequency();
  void AskAmplitude();
  /** The right-click menu of a bar's text: "Set frequency..." or "Set amplitude...". */
  std::unique_ptr<QMenu> MakeTextMenu(bool frequency);

  const FuncGenModel& Model() const { return model_; }
  /** Ends the dialog; with "Remember settings" on (chosen in a plot instrument's options),
      the waveform and the bars' positions are kept first. */
  void done(int result) override;

  // The control objects, by their template ids.
  QRadioButton* SineWave = Control<QRadioButton>(101);      // code 0
  QRadioButton* TriangleWave = Control<QRadioButton>(102);  // code 1
  QRadioButton* SquareWave = Control<QRadioButton>(103);    // code 2
  QRadioButton* SawtoothWave = Control<QRadioButton>(104);  // code 3
  QLabel* AmplText = Control<QLabel>(109);
  QLabel* FreqText = Control<QLabel>(110);
  QScrollBar* AmplBar = Control<QScrollBar>(106);
  QScrollBar* FreqBar = Control<QScrollBar>(107);

 protected:
  void SetupWindow() override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void ShowAmplitude();
  void ShowFrequency();
  /** With "Remember settings" on, the bars and the waveform as they were kept; the set-up's
      command line then carries them. */
  void RecallSettings();
  std::optional<double> AskValue(const QString& title, const QString& prompt, const QString& shown);
  /** Puts the bar of ends at a typed entry's position, which sends one line; an entry beyond an
      end of the bar is told on the status line (above or below, and the text it was set to).
      Nothing without ends. */
  void TakeEntry(TScrollEnds* ends, const EntryPosition& at, const char* above, const char* below, const QLabel* text);

  FuncGenModel model_;
  TInstrumentSettings kept_;
  // Made at set-up, owned by their bars; none while the handshake failed.
  TScrollEnds* amplEnds_ = nullptr;
  TScrollEnds* freqEnds_ = nullptr;
};

}  // namespace marlix
